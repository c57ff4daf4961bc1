#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/order.hpp"
#include "model/order_identity.hpp"

namespace velquor::app {

/// An order remembered since connecting, with the moment it was first seen.
struct SeenOrder {
    Order order;
    std::chrono::system_clock::time_point first_seen;
};

/// Every order the account state has held since connecting, by order key. Changes only
/// through `merge_orders` and `clear`, each of which moves `revision` on, so that views
/// derived from it can tell when they are stale and what to redo:
/// - `clear_revision` moves on a clear, after which nothing derived holds;
/// - `regrouped` logs the orders added, or whose time text or instrument changed (so their
///   place in a sorted or grouped list), in the order it happened; `regrouped_from` is the
///   absolute position of its first entry, as old entries are dropped in bulk;
/// - `pnl_revision` moves when any other change can move the realized P&L, and
///   `instrument_revisions` tells whose (an absent instrument counted as "").
class SeenOrders {
public:
    using Map = std::map<std::string, SeenOrder>;

    SeenOrders() = default;
    // The log points into the map's nodes: a move keeps them, a copy would not.
    SeenOrders(const SeenOrders&) = delete;
    SeenOrders& operator=(const SeenOrders&) = delete;
    SeenOrders(SeenOrders&&) = default;
    SeenOrders& operator=(SeenOrders&&) = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(const std::string& key) const { return entries_.contains(key); }
    const SeenOrder& at(const std::string& key) const { return entries_.at(key); }
    Map::const_iterator begin() const { return entries_.begin(); }
    Map::const_iterator end() const { return entries_.end(); }
    std::uint64_t revision() const { return revision_; }
    std::uint64_t clear_revision() const { return clear_revision_; }
    const std::vector<const Order*>& regrouped() const { return regrouped_; }
    std::uint64_t regrouped_from() const { return regrouped_from_; }
    std::uint64_t pnl_revision() const { return pnl_revision_; }
    const std::unordered_map<std::string, std::uint64_t>& instrument_revisions() const {
        return instrument_revisions_;
    }

    void clear() {
        entries_.clear();
        instrument_revisions_.clear();
        regrouped_from_ += regrouped_.size();
        regrouped_.clear();
        revision_ = clear_revision_ = pnl_revision_ = next_revision();
    }

private:
    // Revisions are unique across instances, so a view of one can never pass for another's.
    static std::uint64_t next_revision();
    void log_regrouped(const Order* order);

    friend void merge_orders(SeenOrders& seen, const std::vector<Order>& orders,
                             std::chrono::system_clock::time_point now,
                             const std::function<bool(const Order&)>& keep);

    Map entries_;
    std::uint64_t revision_ = next_revision();
    std::uint64_t clear_revision_ = revision_;
    std::vector<const Order*> regrouped_;  // point into entries_
    std::uint64_t regrouped_from_ = 0;
    std::uint64_t pnl_revision_ = revision_;
    std::unordered_map<std::string, std::uint64_t> instrument_revisions_;
};

/// Remembers every keyed order of `orders` that `keep` accepts (an empty `keep` accepts all;
/// a later copy replaces an earlier one; the first-seen moment stays). Entries are never
/// removed here.
void merge_orders(SeenOrders& seen, const std::vector<Order>& orders,
                  std::chrono::system_clock::time_point now,
                  const std::function<bool(const Order&)>& keep = {});

/// The remembered orders newest first by time text (byte order, stable over the map order).
/// Pointers stay valid until `seen` is cleared.
std::vector<const Order*> sorted_orders(const SeenOrders& seen);

/// The order of `sorted_orders` between two remembered orders: the later time text first,
/// equal times by order key.
bool newer_in_list(const Order* a, const Order* b);


}  // namespace velquor::app

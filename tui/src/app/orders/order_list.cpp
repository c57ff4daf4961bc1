/*
 * Merges incoming orders into the remembered ones and records what kind of change each made, so
 * that a derived list can be patched instead of rebuilt. A new order, or one whose time text or
 * instrument changed, goes to the log; another change that bears on realized P&L stamps its
 * instrument instead. Sorting works on numeric prefixes of the time texts and leaves ties in key
 * order, as newer_in_list does for a pair.
 */
#include "app/orders/order_list.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "history/realized_pnl.hpp"

namespace velquor::app {

std::uint64_t SeenOrders::next_revision() {
    // Counting starts at 1, so a revision never equals the 0 of a freshly made map value.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

void SeenOrders::log_regrouped(const Order* order) {
    // A view this far behind rebuilds from scratch anyway.
    constexpr std::size_t kKept = 4096;
    if (regrouped_.size() == kKept) {
        // Positions stay absolute: with 4096 entries from position 0, the next call sets the start
        // to 4096 and the new entry sits there.
        regrouped_from_ += regrouped_.size();
        regrouped_.clear();
    }
    regrouped_.push_back(order);
}

void merge_orders(SeenOrders& seen, const std::vector<Order>& orders,
                  std::chrono::system_clock::time_point now,
                  const std::function<bool(const Order&)>& keep) {
    for (const Order& order : orders) {
        const auto& key = order_key(order);
        if (!key || (keep && !keep(order))) {
            continue;
        }
        auto it = seen.entries_.find(*key);
        const std::uint64_t revision = SeenOrders::next_revision();
        if (it != seen.entries_.end()) {
            if (it->second.order == order) {
                continue;  // nothing new: derived views stay valid
            }
            // Compared before the assignment below, which overwrites the old time text and
            // instrument.
            const bool regrouped = order_time_text(it->second.order) != order_time_text(order) ||
                                   it->second.order.instrument != order.instrument;
            if (!regrouped && affects_realized_pnl(it->second.order, order)) {
                seen.pnl_revision_ = revision;
                seen.instrument_revisions_[order.instrument.value_or("")] = revision;
            }
            it->second.order = order;
            if (regrouped) {
                // Map nodes stay put, so this pointer outlives later insertions.
                seen.log_regrouped(&it->second.order);
            }
        } else {
            it = seen.entries_.emplace(*key, SeenOrder{order, now}).first;
            seen.log_regrouped(&it->second.order);
        }
        seen.revision_ = revision;
    }
}

bool newer_in_list(const Order* a, const Order* b) {
    const std::string& a_time = order_time_text(*a);
    const std::string& b_time = order_time_text(*b);
    if (a_time != b_time) {
        return a_time > b_time;
    }
    // Equal times go by ascending key, which is the map order a stable sort keeps. Both orders
    // must have a key.
    return *order_key(*a) < *order_key(*b);
}

namespace {

// The first 24 bytes of a time text as three big-endian numbers: comparing them orders ISO
// time stamps without touching the texts, which keeps a sort of many orders cache-friendly.
struct SortEntry {
    std::uint64_t high = 0;
    std::uint64_t middle = 0;
    std::uint64_t low = 0;
    std::string_view time;
    const Order* order = nullptr;
};

std::uint64_t big_endian_prefix(std::string_view text, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        // Bytes past the end count as 0: "t1" gives 0x7431000000000000. The unsigned cast keeps a
        // byte above 127 from setting the higher bits.
        value = (value << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    }
    return value;
}

bool later(const SortEntry& a, const SortEntry& b) {
    if (a.high != b.high) {
        return a.high > b.high;
    }
    if (a.middle != b.middle) {
        return a.middle > b.middle;
    }
    if (a.low != b.low) {
        return a.low > b.low;
    }
    // Reached when the first 24 bytes tie, such as texts that differ further on.
    return a.time > b.time;
}

}  // namespace

std::vector<const Order*> sorted_orders(const SeenOrders& seen) {
    std::vector<SortEntry> entries;
    entries.reserve(seen.size());
    for (const auto& [key, entry] : seen) {
        const std::string& time = order_time_text(entry.order);
        entries.push_back({big_endian_prefix(time, 0), big_endian_prefix(time, 8),
                           big_endian_prefix(time, 16), time, &entry.order});
    }
    std::stable_sort(entries.begin(), entries.end(), later);
    std::vector<const Order*> sorted;
    sorted.reserve(entries.size());
    for (const SortEntry& entry : entries) {
        sorted.push_back(entry.order);
    }
    return sorted;
}

}  // namespace velquor::app

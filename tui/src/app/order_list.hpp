#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/order.hpp"

namespace velquor::app {

/// An order remembered since connecting, with the moment it was first seen.
struct SeenOrder {
    Order order;
    std::chrono::system_clock::time_point first_seen;
};

/// Every order the account state has held since connecting, by order key.
using SeenOrders = std::map<std::string, SeenOrder>;

/// The identity of an order: its chain id, else its order id; absent when both are.
const std::optional<std::string>& order_key(const Order& order);

/// The text orders are sorted by: transaction time, else issue time, else empty.
const std::string& order_time_text(const Order& order);

/// Remembers every keyed order of `orders` (a later copy replaces an earlier one; the
/// first-seen moment stays). Entries are never removed here.
void merge_orders(SeenOrders& seen, const std::vector<Order>& orders,
                  std::chrono::system_clock::time_point now);

/// The remembered orders newest first by time text (byte order, stable over the map order).
/// Pointers stay valid until `seen` changes.
std::vector<const Order*> sorted_orders(const SeenOrders& seen);

/// True when `status` is exactly one of the finished statuses (case-sensitive).
bool is_finished_status(const std::optional<std::string>& status);

}  // namespace velquor::app

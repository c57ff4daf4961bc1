/*
 * Remembers incoming orders in a map under the key from order_key, then lists pointers to them
 * newest first by the text from order_time_text.
 */
#include "app/order_list.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace velquor::app {

const std::optional<std::string>& order_key(const Order& order) {
    return order.order_chain_id ? order.order_chain_id : order.order_id;
}

const std::string& order_time_text(const Order& order) {
    // Returned by reference, so the fallback has to be a static string; a local one would be gone
    // by the time the caller reads it.
    static const std::string empty;
    if (order.transaction_time) {
        return *order.transaction_time;
    }
    return order.issue_time ? *order.issue_time : empty;
}

void merge_orders(SeenOrders& seen, const std::vector<Order>& orders,
                  std::chrono::system_clock::time_point now) {
    for (const Order& order : orders) {
        const auto& key = order_key(order);
        if (!key) {
            continue;
        }
        auto it = seen.find(*key);
        if (it != seen.end()) {
            // Just the order is replaced, which leaves first_seen at the moment the key first
            // arrived.
            it->second.order = order;
        } else {
            seen.emplace(*key, SeenOrder{order, now});
        }
    }
}

std::vector<const Order*> sorted_orders(const SeenOrders& seen) {
    std::vector<const Order*> sorted;
    sorted.reserve(seen.size());
    for (const auto& [key, entry] : seen) {
        sorted.push_back(&entry.order);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Order* a, const Order* b) {
        // Texts are compared byte by byte, so "t2" comes before "t1", but "t9" also before "t10".
        return order_time_text(*a) > order_time_text(*b);
    });
    return sorted;
}

bool is_finished_status(const std::optional<std::string>& status) {
    static constexpr std::array<std::string_view, 6> finished = {
        "FILLED", "COMPLETED", "CANCELLED", "CANCELED", "REJECTED", "EXPIRED"};
    return status && std::find(finished.begin(), finished.end(), *status) != finished.end();
}

}  // namespace velquor::app

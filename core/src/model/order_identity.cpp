/*
 * Derives an order's identity, sort text and finished state from its optional fields, without
 * changing the order.
 */
#include "model/order_identity.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace velquor {

const std::optional<std::string>& order_key(const Order& order) {
    // A chain id that is present but empty still wins over the order id.
    return order.order_chain_id ? order.order_chain_id : order.order_id;
}

const std::string& order_time_text(const Order& order) {
    // Static, because the returned reference must outlive the call.
    static const std::string empty;
    if (order.transaction_time) {
        return *order.transaction_time;
    }
    return order.issue_time ? *order.issue_time : empty;
}

bool is_finished_status(const std::optional<std::string>& status) {
    static constexpr std::array<std::string_view, 6> finished = {
        "FILLED", "COMPLETED", "CANCELLED", "CANCELED", "REJECTED", "EXPIRED"};
    return status && std::find(finished.begin(), finished.end(), *status) != finished.end();
}

}  // namespace velquor

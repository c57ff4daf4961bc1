/*
 * Turns an order's side text into a side, and its signed or absent numbers into non-negative
 * quantities.
 */
#include "model/order_quantities.hpp"

#include <algorithm>
#include <cmath>

namespace velquor {

std::optional<OrderSide> order_side(const Order& order) {
    if (!order.side) {
        return std::nullopt;
    }
    // Only the prefix counts, so longer texts starting with BUY match too.
    if (order.side->starts_with("BUY")) {
        return OrderSide::Buy;
    }
    if (order.side->starts_with("SELL")) {
        return OrderSide::Sell;
    }
    return std::nullopt;
}

double filled_quantity(const Order& order) {
    if (order.filled_quantity) {
        return std::fabs(*order.filled_quantity);
    }
    if (order.legs && !order.legs->empty() && order.legs->front().filled_quantity) {
        return std::fabs(*order.legs->front().filled_quantity);
    }
    return 0;
}

double open_quantity(const Order& order) {
    if (order.remaining_quantity) {
        return std::fabs(*order.remaining_quantity);
    }
    // A quantity of -100 with 30 filled gives 70; 100 with 120 filled would give -20 and is held
    // at 0.
    return std::max(0.0, std::fabs(order.quantity.value_or(0.0)) - filled_quantity(order));
}

}  // namespace velquor

#pragma once

#include <optional>

#include "model/order.hpp"
#include "model/order_ticket.hpp"

namespace velquor {

/// BUY… or SELL… by the order's side text; nothing for other texts.
std::optional<OrderSide> order_side(const Order& order);

/// The order's filled quantity (its own, else its first leg's; 0 when neither says).
double filled_quantity(const Order& order);

/// What is still open of the order: its remaining quantity where the broker says, else its
/// quantity less what filled; never below 0.
double open_quantity(const Order& order);

}  // namespace velquor

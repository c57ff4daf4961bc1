#pragma once

#include <optional>
#include <string>

#include "model/order.hpp"

namespace velquor {

/// The identity of an order: its chain id, else its order id; absent when both are.
const std::optional<std::string>& order_key(const Order& order);

/// The text orders are sorted by: transaction time, else issue time, else empty.
const std::string& order_time_text(const Order& order);

/// True when `status` is exactly one of the finished statuses (case-sensitive).
bool is_finished_status(const std::optional<std::string>& status);

}  // namespace velquor

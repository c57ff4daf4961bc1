#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/order.hpp"

namespace velquor::app {

/// Realized profit and loss per closing order, by order key: finished OPENING fills build
/// first-in-first-out lots per instrument, finished CLOSING fills consume them oldest first.
/// `newest_first` is the orders table's list.
std::unordered_map<std::string, double> realized_pnl(const std::vector<const Order*>& newest_first);

/// Whether a changed copy of an order can change the realized P&L table (its time text
/// aside, which moves the order among the others).
bool affects_realized_pnl(const Order& before, const Order& after);

}  // namespace velquor::app

#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/order.hpp"

namespace velquor::app {

/// Realized profit and loss per closing order, by order key: finished OPENING fills build
/// first-in-first-out lots per instrument, finished CLOSING fills consume them oldest first.
/// `newest_first` is the orders table's list; the result is rebuilt from it on every draw.
std::unordered_map<std::string, double> realized_pnl(const std::vector<const Order*>& newest_first);

}  // namespace velquor::app

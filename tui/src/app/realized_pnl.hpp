#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/order.hpp"

namespace velquor::app {

/// Realized profit and loss per closing order, by order key: finished OPENING fills build
/// first-in-first-out lots per instrument, finished CLOSING fills consume them oldest first.
/// `newest_first` is the orders table's list; the result is rebuilt from it on every draw and
/// refers to the orders' own key texts, so it lives no longer than they do.
std::unordered_map<std::string_view, double> realized_pnl(
    const std::vector<const Order*>& newest_first);

}  // namespace velquor::app

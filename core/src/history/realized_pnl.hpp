#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/order.hpp"

namespace velquor {

using PnlTable = std::unordered_map<std::string, double>;

/// Realized profit and loss per closing order, by order key: finished OPENING fills build
/// first-in-first-out lots per instrument, finished CLOSING fills consume them oldest first.
/// `newest_first` is the orders table's list.
PnlTable realized_pnl(const std::vector<const Order*>& newest_first);

/// The orders of `newest_first` per instrument, oldest first, an absent instrument counted
/// as "". Lots never cross instruments, so each list settles its own closing orders.
std::unordered_map<std::string, std::vector<const Order*>> orders_by_instrument(
    const std::vector<const Order*>& newest_first);

/// Sets the realized P&L of the closing orders of one instrument's oldest-first list in `pnl`,
/// first removing every entry the list's orders had.
void settle_instrument(const std::vector<const Order*>& oldest_first, PnlTable& pnl);

/// Whether a changed copy of an order can change the realized P&L table (its time text
/// aside, which moves the order among the others).
bool affects_realized_pnl(const Order& before, const Order& after);

}  // namespace velquor

#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/orders/order_list.hpp"

namespace velquor::app {

/// What the orders table shows, derived from the remembered orders: the newest-first list and
/// the realized P&L per order key. The screen is drawn ten times a second over as many as a
/// hundred thousand remembered orders, so a change is worked in where it lands: a new or
/// moved order is put into its place, and only the instruments it touched, or whose fills
/// changed, are settled again.
struct OrderView {
    std::uint64_t revision = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t clear_revision = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t pnl_revision = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t regrouped_until = 0;  // absolute position in the remembered orders' log
    std::vector<const Order*> sorted;
    std::unordered_map<std::string, double> pnl;
    std::unordered_map<std::string, std::vector<const Order*>> by_instrument;  // oldest first
    std::unordered_map<std::string, std::uint64_t> instrument_revisions;
};

/// `view` brought up to date with `seen`; pointers and keys refer into `seen`.
const OrderView& refresh_order_view(OrderView& view, const SeenOrders& seen);

}  // namespace velquor::app

/*
 * Holds the fixed tables of order kinds and form fields, and the rules that choose between them.
 * The same kind tests decide which fields are shown and which take the focus, and the montage flag
 * decides how many kinds the toggle cycles through. The spans returned view constant arrays with
 * static storage, so callers may keep them.
 */
#include "app/order_entry/order_kinds.hpp"

#include <algorithm>
#include <array>

namespace velquor::app {
namespace {

// The order matters: without the montage only the first two are offered, and the front one is
// where a cycle restarts.
constexpr std::array kAllKinds{OrderKind::Limit, OrderKind::Market, OrderKind::Stop,
                               OrderKind::StopLimit};

constexpr std::array kFields{OrderField::Symbol, OrderField::Qty,  OrderField::Price,
                             OrderField::Side,   OrderField::Type, OrderField::Tif};
// Stop sits between Price and Side, as on the screen.
constexpr std::array kFieldsWithStop{OrderField::Symbol, OrderField::Qty,  OrderField::Price,
                                     OrderField::Stop,   OrderField::Side, OrderField::Type,
                                     OrderField::Tif};

}  // namespace

std::span<const OrderKind> offered_kinds(bool montage) {
    return std::span<const OrderKind>(kAllKinds).first(montage ? 4 : 2);
}

OrderKind next_kind(OrderKind kind, bool montage, bool backwards) {
    const auto kinds = offered_kinds(montage);
    const auto at = std::ranges::find(kinds, kind);
    // A type the toggle does not offer starts the cycle again.
    if (at == kinds.end()) {
        return kinds.front();
    }
    const auto index = static_cast<std::size_t>(at - kinds.begin());
    // Going back adds size - 1 instead of subtracting 1, so the unsigned index cannot wrap: from
    // Limit among four, (0 + 3) % 4 gives StopLimit.
    const std::size_t step = backwards ? kinds.size() - 1 : 1;
    return kinds[(index + step) % kinds.size()];
}

bool takes_stop_price(OrderKind kind) {
    return kind == OrderKind::Stop || kind == OrderKind::StopLimit;
}

bool takes_limit_price(OrderKind kind) {
    return kind == OrderKind::Limit || kind == OrderKind::StopLimit;
}

std::span<const OrderField> focus_order(OrderKind kind) {
    if (takes_stop_price(kind)) {
        return kFieldsWithStop;
    }
    return kFields;
}

const char* kind_label(OrderKind kind) {
    switch (kind) {
        case OrderKind::Limit:
            return "LIMIT";
        case OrderKind::Market:
            return "MARKET";
        case OrderKind::Stop:
            return "STOP";
        case OrderKind::StopLimit:
            return "STOP LIMIT";
    }
    // Reached only by a value outside the four cases.
    return "LIMIT";
}

}  // namespace velquor::app

#pragma once

#include <span>

#include "app/order_form.hpp"
#include "model/order_ticket.hpp"

namespace velquor::app {

/// The order types the popup offers, in toggle order: LIMIT and MARKET, and with the montage
/// STOP and STOP LIMIT after them.
std::span<const OrderKind> offered_kinds(bool montage);

/// The type after `kind` in `offered_kinds` (before it when `backwards`), wrapping around.
OrderKind next_kind(OrderKind kind, bool montage, bool backwards);

/// Whether the type takes a stop price (STOP, STOP LIMIT).
bool takes_stop_price(OrderKind kind);

/// Whether the type takes a limit price (LIMIT, STOP LIMIT).
bool takes_limit_price(OrderKind kind);

/// The popup's fields in Tab order: the stop price only while the type takes one.
std::span<const OrderField> focus_order(OrderKind kind);

/// The type's name on the popup: "LIMIT", "MARKET", "STOP", "STOP LIMIT".
const char* kind_label(OrderKind kind);

}  // namespace velquor::app

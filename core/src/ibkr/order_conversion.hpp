#pragma once

#include <string>
#include <string_view>

#include "ibkr/tws/types.hpp"
#include "model/order.hpp"

namespace velquor::ibkr {

/// TWS order status → the status the application shows: ApiPending, PendingSubmit and
/// PreSubmitted → PENDING, Submitted → WORKING, Filled → FILLED, Cancelled and ApiCancelled →
/// CANCELLED, Inactive → REJECTED; any other text unchanged. Case-sensitive.
std::string order_status_text(std::string_view tws_status);

/// TWS order type → MARKET, LIMIT, STOP, STOP_LIMIT for MKT, LMT, STP, "STP LMT"; any other
/// type unchanged.
std::string order_type_text(std::string_view tws_order_type);

/// TWS time in force → GTC, IOC or GTD for those, DAY for every other value.
std::string time_in_force_text(std::string_view tws_tif);

/// Whether orders of a TWS order type have a limit price: LMT and the types built on it
/// (STP LMT, TRAIL LIMIT, ...), LIT, LOC and LOO. Others carry none, whatever TWS sends.
bool carries_limit_price(std::string_view tws_order_type);

/// The text that identifies a TWS order: its order id in decimal, except for id 0, which
/// every order entered by hand in TWS carries; those are told apart by their permId.
std::string order_id_text(int order_id, long long perm_id);

/// A TWS order with its contract as an `Order`; the limit price only for types that carry one. With `status` the status text, filled and
/// remaining quantities and the average fill price (when above 0) come from it; without it
/// the status is the one carried with the order and the fill fields stay absent.
Order to_order(const tws::OpenOrder& open_order, const tws::OrderStatus* status = nullptr);

}  // namespace velquor::ibkr

/*
 * Turns what TWS reports about an order into the application's order record. Small text helpers
 * each translate one field, and to_order calls them while copying the remaining values. The
 * helpers keep no state and match case-sensitively, and text they do not recognise either passes
 * through or falls to a fixed default, so no input makes them fail.
 */
#include "ibkr/order_conversion.hpp"

namespace velquor::ibkr {

std::string order_status_text(std::string_view tws_status) {
    if (tws_status == "ApiPending" || tws_status == "PendingSubmit" ||
        tws_status == "PreSubmitted") {
        return "PENDING";
    }
    if (tws_status == "Submitted") {
        return "WORKING";
    }
    if (tws_status == "Filled") {
        return "FILLED";
    }
    if (tws_status == "Cancelled" || tws_status == "ApiCancelled") {
        return "CANCELLED";
    }
    if (tws_status == "Inactive") {
        return "REJECTED";
    }
    // Passing unknown text through keeps a status such as "PendingCancel" visible instead of
    // forcing it into a wrong category.
    return std::string(tws_status);
}

std::string order_type_text(std::string_view tws_order_type) {
    if (tws_order_type == "MKT") {
        return "MARKET";
    }
    if (tws_order_type == "LMT") {
        return "LIMIT";
    }
    if (tws_order_type == "STP") {
        return "STOP";
    }
    if (tws_order_type == "STP LMT") {
        return "STOP_LIMIT";
    }
    return std::string(tws_order_type);
}

std::string time_in_force_text(std::string_view tws_tif) {
    if (tws_tif == "GTC" || tws_tif == "IOC" || tws_tif == "GTD") {
        return std::string(tws_tif);
    }
    return "DAY";
}

// Searching for a substring accepts compound types: "TRAIL LIMIT" matches while plain "TRAIL" does
// not. LIT, LOC and LOO contain neither word, so they are compared whole.
bool carries_limit_price(std::string_view tws_order_type) {
    // TWS fills in a limit price of 0 for every other type (market, stop, trailing, ...).
    return tws_order_type.find("LMT") != std::string_view::npos ||
           tws_order_type.find("LIMIT") != std::string_view::npos || tws_order_type == "LIT" ||
           tws_order_type == "LOC" || tws_order_type == "LOO";
}

std::string order_id_text(int order_id, long long perm_id) {
    return std::to_string(order_id != 0 ? static_cast<long long>(order_id) : perm_id);
}

Order to_order(const tws::OpenOrder& open_order, const tws::OrderStatus* status) {
    const auto& o = open_order.order;
    Order order;
    order.account = o.account;
    order.order_id = order_id_text(open_order.order_id, o.perm_id);
    order.order_chain_id = order.order_id;
    order.order_type = order_type_text(o.order_type);
    order.instrument = open_order.contract.symbol;
    // A separate status message outranks the status stored with the order, which may be older.
    order.status = order_status_text(status ? status->status : open_order.state.status);
    order.side = o.action == "BUY" ? "BUY" : "SELL";
    order.tif = time_in_force_text(o.tif);
    order.time_in_force = order.tif;
    order.quantity = o.total_quantity;
    if (carries_limit_price(o.order_type)) {
        order.limit_price = o.lmt_price;
    }
    if (status) {
        order.filled_quantity = status->filled;
        order.remaining_quantity = status->remaining;
        // An unfilled order reports an average of 0, which would otherwise show as a real price.
        if (status->avg_fill_price > 0) {
            order.average_price = status->avg_fill_price;
        }
    }
    return order;
}

}  // namespace velquor::ibkr

/*
 * Builds the order sent to TWS from a ticket, checking the order type and the prices that type
 * needs. The typed ticket is first rewritten as a text ticket, so both entry points pass through
 * the same checks. Errors are returned as configuration errors, and no order comes back with them.
 */
#include "ibkr/order_ticket.hpp"

#include <fmt/format.h>

namespace velquor::ibkr {

namespace {

// The message uses the ticket's own type name, for example "Stop price required for STOP_LIMIT
// orders", not the TWS spelling.
Result<double> required_price(const std::optional<double>& price, std::string_view which,
                              std::string_view order_type) {
    if (!price) {
        return fail(CoreError::configuration(
            fmt::format("{} price required for {} orders", which, order_type)));
    }
    return *price;
}

// Order type and prices; TWS takes a stop order's trigger price as its aux price.
Result<void> set_type_and_prices(tws::Order& order, const OrderTicket& ticket) {
    const std::string_view type = ticket.order_type;
    // Returns before any price is read, so a limit or stop price on a market ticket never reaches
    // TWS.
    if (type == "MARKET") {
        order.order_type = "MKT";
        return {};
    }
    // Rejecting unknown types here lets the tests below work by exclusion: "not STOP" means LIMIT
    // or STOP_LIMIT, and "not LIMIT" means STOP or STOP_LIMIT.
    if (type != "LIMIT" && type != "STOP" && type != "STOP_LIMIT") {
        return fail(CoreError::configuration(fmt::format("Unsupported order type: {}", type)));
    }
    if (type != "STOP") {
        // When a STOP_LIMIT lacks both prices, the limit price is the one reported, because it is
        // checked first.
        const auto limit = required_price(ticket.limit_price, "Limit", type);
        if (!limit) {
            return fail(limit.error());
        }
        order.lmt_price = *limit;
    }
    if (type != "LIMIT") {
        const auto stop = required_price(ticket.stop_price, "Stop", type);
        if (!stop) {
            return fail(stop.error());
        }
        order.aux_price = *stop;
    }
    order.order_type = type == "LIMIT" ? "LMT" : type == "STOP" ? "STP" : "STP LMT";
    return {};
}

}  // namespace

Result<tws::Order> make_tws_order(const OrderTicket& ticket) {
    tws::Order order;
    order.action = ticket.side == "BUY" ? "BUY" : "SELL";
    order.total_quantity = ticket.quantity;
    if (const auto typed = set_type_and_prices(order, ticket); !typed) {
        return fail(typed.error());
    }
    // Compared exactly, so "gtc" and "GTD" are sent as DAY.
    if (ticket.time_in_force == "GTC" || ticket.time_in_force == "IOC") {
        order.tif = std::string(ticket.time_in_force);
    } else {
        order.tif = "DAY";
    }
    order.account = std::string(ticket.account);
    return order;
}

namespace {

std::string_view ticket_order_type(OrderKind kind) {
    switch (kind) {
        case OrderKind::Limit:
            return "LIMIT";
        case OrderKind::Market:
            return "MARKET";
        case OrderKind::Stop:
            return "STOP";
        case OrderKind::StopLimit:
            return "STOP_LIMIT";
    }
    // Reached only by a value outside the enumerators; it then counts as a limit order, which
    // still needs a limit price.
    return "LIMIT";
}

}  // namespace

Result<tws::Order> make_tws_order(const velquor::OrderTicket& ticket, std::string_view account) {
    // The views point to string literals or to the caller's account text, and the called function
    // copies what it keeps, so they need to last only for this call.
    return make_tws_order(OrderTicket{
        .side = ticket.side == OrderSide::Buy ? "BUY" : "SELL",
        .order_type = ticket_order_type(ticket.kind),
        .quantity = ticket.quantity,
        .limit_price = ticket.limit_price,
        .time_in_force = ticket.tif == TimeInForce::Gtc ? "GTC" : "DAY",
        .account = account,
        .stop_price = ticket.stop_price,
    });
}

}  // namespace velquor::ibkr

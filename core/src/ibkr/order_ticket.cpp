#include "ibkr/order_ticket.hpp"

#include <fmt/format.h>

namespace velquor::ibkr {

Result<tws::Order> make_tws_order(const OrderTicket& ticket) {
    tws::Order order;
    order.action = ticket.side == "BUY" ? "BUY" : "SELL";
    order.total_quantity = ticket.quantity;
    if (ticket.order_type == "MARKET") {
        order.order_type = "MKT";
    } else if (ticket.order_type == "LIMIT") {
        if (!ticket.limit_price) {
            return fail(CoreError::configuration("Limit price required for LIMIT orders"));
        }
        order.order_type = "LMT";
        order.lmt_price = ticket.limit_price;
    } else {
        return fail(
            CoreError::configuration(fmt::format("Unsupported order type: {}", ticket.order_type)));
    }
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
    return "LIMIT";
}

}  // namespace

Result<tws::Order> make_tws_order(const velquor::OrderTicket& ticket, std::string_view account) {
    return make_tws_order(OrderTicket{
        .side = ticket.side == OrderSide::Buy ? "BUY" : "SELL",
        .order_type = ticket_order_type(ticket.kind),
        .quantity = ticket.quantity,
        .limit_price = ticket.limit_price,
        .time_in_force = ticket.tif == TimeInForce::Gtc ? "GTC" : "DAY",
        .account = account,
    });
}

}  // namespace velquor::ibkr

#pragma once

#include <optional>
#include <string_view>

#include "broker/result.hpp"
#include "ibkr/tws/types.hpp"
#include "model/order_ticket.hpp"

namespace velquor::ibkr {

/// What `place_order` asks of TWS, before it has an order id. Prices a type does not use are
/// ignored.
struct OrderTicket {
    std::string_view side;        ///< BUY only when exactly "BUY"; anything else sells
    std::string_view order_type;  ///< "MARKET", "LIMIT", "STOP" or "STOP_LIMIT"
    double quantity = 0.0;
    std::optional<double> limit_price;
    std::string_view time_in_force;  ///< "GTC", "IOC"; anything else is DAY
    std::string_view account;
    std::optional<double> stop_price{};  ///< STOP and STOP_LIMIT
};

/// The TWS order for `ticket` (order id still 0): MKT, LMT, STP (stop price as aux price) or
/// "STP LMT" (limit price and stop price as aux price). `Configuration` "Unsupported order
/// type: {order_type}" for any other type, "Limit price required for {order_type} orders" for
/// a LIMIT or STOP_LIMIT without limit price and "Stop price required for {order_type}
/// orders" for a STOP or STOP_LIMIT without stop price.
Result<tws::Order> make_tws_order(const OrderTicket& ticket);

/// The TWS order for the application's typed `ticket` on `account` (order id still 0): the
/// same rules.
Result<tws::Order> make_tws_order(const velquor::OrderTicket& ticket, std::string_view account);

}  // namespace velquor::ibkr

#pragma once

#include <optional>
#include <string_view>

#include "broker/result.hpp"
#include "ibkr/tws/types.hpp"
#include "model/order_ticket.hpp"

namespace velquor::ibkr {

/// What `place_order` asks of TWS, before it has an order id.
struct OrderTicket {
    std::string_view side;        ///< BUY only when exactly "BUY"; anything else sells
    std::string_view order_type;  ///< "MARKET" or "LIMIT"
    double quantity = 0.0;
    std::optional<double> limit_price;
    std::string_view time_in_force;  ///< "GTC", "IOC"; anything else is DAY
    std::string_view account;
};

/// The TWS order for `ticket` (order id still 0). `Configuration` "Unsupported order type:
/// {order_type}" for a type other than MARKET or LIMIT, and "Limit price required for LIMIT
/// orders" for a LIMIT without price.
Result<tws::Order> make_tws_order(const OrderTicket& ticket);

/// The TWS order for the application's typed `ticket` on `account` (order id still 0): the
/// same rules, stop orders unsupported.
Result<tws::Order> make_tws_order(const velquor::OrderTicket& ticket, std::string_view account);

}  // namespace velquor::ibkr

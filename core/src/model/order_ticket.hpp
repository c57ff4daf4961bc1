#pragma once

#include <optional>
#include <string>

namespace velquor {

enum class OrderSide { Buy, Sell };
enum class OrderKind { Limit, Market };
enum class TimeInForce { Day, Gtc };

/// An order as the trader asked for it, before anything is sent: what the order popup, the
/// hotkeys, the panic keys and the risk guard pass around.
struct OrderTicket {
    std::string symbol;
    OrderSide side = OrderSide::Buy;
    OrderKind kind = OrderKind::Limit;
    double quantity = 0;
    std::optional<double> limit_price{};  // limit orders only
    TimeInForce tif = TimeInForce::Day;
};

}  // namespace velquor

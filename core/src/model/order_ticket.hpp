#pragma once

#include <optional>
#include <string>

namespace velquor {

enum class OrderSide { Buy, Sell };
enum class OrderKind { Limit, Market, Stop, StopLimit };
enum class TimeInForce { Day, Gtc };
/// Whether a leg opens or closes a position; absent on a ticket, a backend's own default.
enum class PositionEffect { Opening, Closing };

/// An order as the trader asked for it, before anything is sent: what the order popup, the
/// hotkeys, the panic keys, the risk guard and `Broker::place_order` pass around. Only the
/// backends turn it into their wire texts.
struct OrderTicket {
    std::string symbol;
    OrderSide side = OrderSide::Buy;
    OrderKind kind = OrderKind::Limit;
    double quantity = 0;
    std::optional<double> limit_price{};  // limit and stop-limit orders
    TimeInForce tif = TimeInForce::Day;
    std::optional<double> stop_price{};  // stop and stop-limit orders
    std::optional<PositionEffect> position_effect{};
    /// The broker's instrument id, where the backend needs one (DXtrade sends it when it reads
    /// as an integer).
    std::optional<std::string> instrument_id{};

    bool operator==(const OrderTicket&) const = default;
};

}  // namespace velquor

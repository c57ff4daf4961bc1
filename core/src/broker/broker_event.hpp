#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/account_info.hpp"
#include "model/account_metrics.hpp"
#include "model/instrument.hpp"
#include "model/json.hpp"
#include "model/order.hpp"
#include "model/order_rejection.hpp"
#include "model/position.hpp"
#include "model/price_quote.hpp"
#include "model/short_locate.hpp"

namespace velquor {

/// Default order route per account id, then per instrument kind such as "STOCK".
using DefaultRouteMap = std::map<std::string, std::map<std::string, std::string>>;

/// The user's platform settings.
using UserSettingsMap = std::map<std::string, Json>;

/// One market maker's share of a book level.
struct MarketMaker {
    std::optional<std::string> exchange_code;
    std::optional<double> size;

    bool operator==(const MarketMaker&) const = default;
};

/// One price level of an order book.
struct DepthLevel {
    std::optional<double> price;
    std::optional<double> size;
    std::vector<MarketMaker> market_makers;

    bool operator==(const DepthLevel&) const = default;
};

namespace event {

struct Accounts {
    std::vector<AccountInfo> accounts;
    std::optional<AccountInfo> current;
    bool operator==(const Accounts&) const = default;
};

struct AccountSwitched {
    std::string account_id;
    bool operator==(const AccountSwitched&) const = default;
};

struct AccountMetrics {
    std::string account_id;
    ::velquor::AccountMetrics metrics;
    bool operator==(const AccountMetrics&) const = default;
};

struct Orders {
    std::string account_id;
    std::vector<Order> orders;
    bool operator==(const Orders&) const = default;
};

struct Positions {
    std::string account_id;
    std::vector<Position> positions;
    bool operator==(const Positions&) const = default;
};

struct Instruments {
    std::vector<Instrument> instruments;
    bool operator==(const Instruments&) const = default;
};

struct PriceUpdate {
    PriceQuote quote;
    bool operator==(const PriceUpdate&) const = default;
};

struct ShortLocateDestinations {
    std::vector<std::string> destinations;
    bool operator==(const ShortLocateDestinations&) const = default;
};

struct ShortLocateUpdate {
    ShortLocateRequest request;
    bool operator==(const ShortLocateUpdate&) const = default;
};

struct OrderRejection {
    ::velquor::OrderRejection rejection;
    bool operator==(const OrderRejection&) const = default;
};

/// One order book.
struct Depth {
    std::string symbol;
    std::vector<DepthLevel> bids;
    std::vector<DepthLevel> asks;
    bool operator==(const Depth&) const = default;
};

/// One print of the time-and-sales tape.
struct TimeAndSale {
    std::string symbol;
    std::optional<std::int64_t> time;
    std::optional<std::string> exchange_code;
    std::optional<double> price;
    std::optional<double> size;
    std::optional<std::string> type;
    bool operator==(const TimeAndSale&) const = default;
};

struct DefaultRoutes {
    DefaultRouteMap routes;
    bool operator==(const DefaultRoutes&) const = default;
};

struct UserSettings {
    UserSettingsMap settings;
    bool operator==(const UserSettings&) const = default;
};

/// The stream's own read waited its time-out without a message: not from the server.
struct Heartbeat {
    bool operator==(const Heartbeat&) const = default;
};

/// The last event of a stream that ended on its own (server close, read error, lost TWS
/// connection); `reason` says why, in words for the status line.
struct StreamEnded {
    std::string reason;
    bool operator==(const StreamEnded&) const = default;
};

/// A server message that carries no update (a DXtrade heartbeat frame, a Ping): the stream
/// is alive.
struct StreamAlive {
    bool operator==(const StreamAlive&) const = default;
};

/// A backend that checks its connection's liveness itself (IBKR's current-time probe):
/// `stale` while the server leaves the probe unanswered, false again once it answers.
struct StreamStale {
    bool stale = true;
    bool operator==(const StreamStale&) const = default;
};

/// The account's positions could not be read (a request that failed or timed out): the
/// positions last known may no longer hold, and none known is not the same as none held.
struct PositionsUnknown {
    std::string account_id;
    /// Why, in words for the status line ("the positions request failed").
    std::string reason;
    bool operator==(const PositionsUnknown&) const = default;
};

/// A backend's message for the trader's status line (a market-data request TWS refused).
struct Notice {
    std::string text;
    bool operator==(const Notice&) const = default;
};

}  // namespace event

/// One update a backend pushes to the application; alternatives in their fixed order.
using BrokerEvent =
    std::variant<event::Accounts, event::AccountSwitched, event::AccountMetrics, event::Orders,
                 event::Positions, event::Instruments, event::PriceUpdate,
                 event::ShortLocateDestinations, event::ShortLocateUpdate, event::OrderRejection,
                 event::Depth, event::TimeAndSale, event::DefaultRoutes, event::UserSettings,
                 event::Heartbeat, event::StreamEnded, event::StreamAlive, event::StreamStale,
                 event::Notice, event::PositionsUnknown>;

}  // namespace velquor

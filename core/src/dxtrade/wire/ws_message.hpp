#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "broker/broker_event.hpp"
#include "dxtrade/wire/account_wire.hpp"
#include "dxtrade/wire/ladder_wire.hpp"
#include "dxtrade/wire/time_and_sale_wire.hpp"
#include "model/account_metrics.hpp"
#include "model/instrument.hpp"
#include "model/json.hpp"
#include "model/order.hpp"
#include "model/order_rejection.hpp"
#include "model/position.hpp"
#include "model/price_quote.hpp"
#include "model/short_locate.hpp"

namespace velquor::dxtrade {

// The alternatives of one decoded stream message. `account_id` fields hold the envelope's
// account text.
namespace message {

struct Accounts {
    AccountsBody body;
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

struct Quotes {
    std::vector<PriceQuote> quotes;
    bool operator==(const Quotes&) const = default;
};

struct Trades {
    std::vector<PriceQuote> quotes;
    bool operator==(const Trades&) const = default;
};

/// Always empty: summaries are read to check the body and then dropped.
struct Summaries {
    std::vector<PriceQuote> quotes;
    bool operator==(const Summaries&) const = default;
};

struct ShortLocateDestinations {
    std::vector<std::string> destinations;
    bool operator==(const ShortLocateDestinations&) const = default;
};

struct ShortLocateUpdate {
    ShortLocateRequest request;
    bool operator==(const ShortLocateUpdate&) const = default;
};

struct ShortLocateOrders {
    std::vector<ShortLocateRequest> requests;
    bool operator==(const ShortLocateOrders&) const = default;
};

struct DefaultRoutes {
    DefaultRouteMap routes;
    bool operator==(const DefaultRoutes&) const = default;
};

struct UserSettings {
    UserSettingsMap settings;
    bool operator==(const UserSettings&) const = default;
};

struct Ladder {
    std::vector<LadderBookWire> books;
    bool operator==(const Ladder&) const = default;
};

struct TimeAndSale {
    std::vector<TimeAndSaleSymbolWire> groups;
    bool operator==(const TimeAndSale&) const = default;
};

struct OrderRejectReasons {
    std::vector<OrderRejection> rejections;
    bool operator==(const OrderRejectReasons&) const = default;
};

/// A message nobody reads: an unknown type, or a body that could not be used.
struct Unknown {
    std::string msg_type;
    Json raw;
    bool operator==(const Unknown&) const = default;
};

}  // namespace message

/// One decoded stream message.
using WsMessage =
    std::variant<message::Accounts, message::AccountSwitched, message::AccountMetrics,
                 message::Orders, message::Positions, message::Instruments, message::Quotes,
                 message::Trades, message::Summaries, message::ShortLocateDestinations,
                 message::ShortLocateUpdate, message::ShortLocateOrders, message::DefaultRoutes,
                 message::UserSettings, message::Ladder, message::TimeAndSale,
                 message::OrderRejectReasons, message::Unknown>;

/// The message's kind for stream diagnostics: the alternative's name ("Accounts", "Quotes",
/// …), or for `Unknown` its envelope type text. Valid while `message` lives.
std::string_view message_kind(const WsMessage& message);

}  // namespace velquor::dxtrade

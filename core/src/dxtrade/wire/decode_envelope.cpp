/*
 * Turns one envelope into a typed message by looking its type up in a table of handlers.
 * decode_envelope owns the envelope and lends it to the chosen handler through Decoding, whose
 * helpers read the body into a wire record that the handler converts. An unlisted type, an
 * unreadable body or one that yields nothing usable becomes Unknown, which takes the type and body
 * out of the envelope. A handler therefore has to finish its log lines and its use of both before
 * that step.
 */
#include "dxtrade/wire/decode_envelope.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "dxtrade/wire/account_text.hpp"
#include "dxtrade/wire/market_wire.hpp"
#include "dxtrade/wire/order_completion.hpp"
#include "dxtrade/wire/order_rejections.hpp"
#include "dxtrade/wire/settings_wire.hpp"
#include "dxtrade/wire/short_locate_conversion.hpp"
#include "dxtrade/wire/short_locate_wire.hpp"
#include "model/debug_format.hpp"
#include "model/record_reader.hpp"

namespace velquor::dxtrade {
namespace {

// One envelope on its way through a handler.
struct Decoding {
    // Both members are references, so a Decoding must not outlive the decode_envelope call. They
    // also let the const methods below move out of the envelope.
    WsEnvelope& envelope;
    const WireDiagnostics& sinks;

    const std::string& type() const { return envelope.type; }

    WsMessage unknown() const {
        // Empties the envelope's type and body, so this must be the last use of them and may run
        // only once per envelope.
        return message::Unknown{std::move(envelope.type), std::move(envelope.body)};
    }

    // Writes "[ws] Failed to parse {what}{suffix}: {error}" and gives `Unknown`.
    WsMessage failed(std::string_view what, std::string_view suffix, const JsonError& error) const {
        // The line has to be written before unknown() runs: read_body passes the envelope's own
        // type as `what`, and that view would no longer hold the text after the move.
        sinks.debug_with([&] {
            return fmt::format("[ws] Failed to parse {}{}: {}", what, suffix, error.message);
        });
        return unknown();
    }

    // Handlers call this before parsing, so the body is logged whether or not it can be read.
    void raw_body_line() const {
        sinks.debug_with([&] {
            return fmt::format("[ws] {} raw body: {}", envelope.type, compact_json(envelope.body));
        });
    }

    // Reads the body as `Body` and hands it to `make`; on failure the line names `what` and
    // `suffix`, and the result is `Unknown`.
    template <class Body, class Make>
    WsMessage read(std::string_view what, std::string_view suffix, Make&& make) const {
        // The body is read in place and not moved, so it is still whole if the result turns out to
        // be Unknown.
        auto body = read_record<Body>(envelope.body);
        if (!body) {
            return failed(what, suffix, body.error());
        }
        return make(std::move(*body));
    }

    // The usual failure wording: "{type} body".
    template <class Body, class Make>
    WsMessage read_body(Make&& make) const {
        return read<Body>(envelope.type, " body", std::forward<Make>(make));
    }
};

WsMessage decode_quotes(const Decoding& d) {
    return d.read_body<std::vector<QuoteWire>>([](std::vector<QuoteWire>&& quotes) {
        return message::Quotes{to_price_quotes(std::move(quotes))};
    });
}

WsMessage decode_trades(const Decoding& d) {
    return d.read_body<std::vector<TradeWire>>([](std::vector<TradeWire>&& trades) {
        return message::Trades{to_price_quotes(std::move(trades))};
    });
}

// The list is parsed and then dropped: the message carries no data, but a malformed body still
// gives a failure line and Unknown.
WsMessage decode_summaries(const Decoding& d) {
    return d.read_body<std::vector<SummaryWire>>(
        [](std::vector<SummaryWire>&&) { return message::Summaries{}; });
}

WsMessage decode_accounts(const Decoding& d) {
    return d.read_body<AccountsBody>(
        [](AccountsBody&& body) { return message::Accounts{std::move(body)}; });
}

// Has no failure path: a body that is no object, or an accountId that is missing or no string,
// such as 17, gives an empty id.
WsMessage decode_account_switched(const Decoding& d) {
    const Json& body = d.envelope.body;
    std::string id;
    if (body.is_object()) {
        const auto it = body.find("accountId");
        if (it != body.end() && it->is_string()) {
            id = it->get_ref<const std::string&>();
        }
    }
    // The line is written before the id is moved into the message.
    d.sinks.debug_with([&] { return "[ws] ACCOUNT_SWITCHED to " + id; });
    return message::AccountSwitched{std::move(id)};
}

WsMessage decode_account_metrics(const Decoding& d) {
    auto body = read_record<AccountMetricsBody>(d.envelope.body);
    if (!body) {
        return d.failed("ACCOUNT_METRICS", " body", body.error());
    }
    // An absent or null "allMetrics" is readable, so it gives Unknown without a failure line.
    if (!body->all_metrics) {
        return d.unknown();
    }
    return message::AccountMetrics{account_text(d.envelope.account_id), *body->all_metrics};
}

WsMessage decode_orders(const Decoding& d) {
    d.raw_body_line();
    return d.read_body<std::vector<Order>>([&](std::vector<Order>&& orders) {
        // One text serves the whole list: complete_order needs it for every order, so it is moved
        // into the message only after the loop.
        std::string account = account_text(d.envelope.account_id);
        for (Order& order : orders) {
            complete_order(order, account);
        }
        return message::Orders{std::move(account), std::move(orders)};
    });
}

WsMessage decode_positions(const Decoding& d) {
    d.raw_body_line();
    return d.read_body<std::vector<Position>>([&](std::vector<Position>&& positions) {
        return message::Positions{account_text(d.envelope.account_id), std::move(positions)};
    });
}

WsMessage decode_instruments(const Decoding& d) {
    return d.read_body<std::vector<Instrument>>([](std::vector<Instrument>&& instruments) {
        return message::Instruments{std::move(instruments)};
    });
}

WsMessage decode_short_locate_destinations(const Decoding& d) {
    return d.read_body<ShortLocateDestinationsBody>([](ShortLocateDestinationsBody&& body) {
        return message::ShortLocateDestinations{std::move(body.destination_codes)};
    });
}

WsMessage decode_short_locate_orders(const Decoding& d) {
    d.raw_body_line();
    return d.read_body<std::vector<ShortLocateOrderWire>>(
        [](std::vector<ShortLocateOrderWire>&& orders) {
            // The clock is read once, so all requests of one frame are converted with the same
            // time.
            const auto now = std::chrono::system_clock::now();
            message::ShortLocateOrders out;
            out.requests.reserve(orders.size());
            for (ShortLocateOrderWire& order : orders) {
                out.requests.push_back(to_short_locate_request(std::move(order), now));
            }
            return out;
        });
}

// Serves four types of the table. The lambda names its return type because its two exits, Unknown
// and the update, give different types.
WsMessage decode_short_locate_update(const Decoding& d) {
    d.raw_body_line();
    return d.read_body<ShortLocateUpdateBody>([&](ShortLocateUpdateBody&& body) -> WsMessage {
        auto request = to_short_locate_request(std::move(body), std::chrono::system_clock::now());
        // The body parsed but made no request. Only the parsed copy was moved from, so Unknown
        // still carries the full envelope body.
        if (!request) {
            d.sinks.debug_with([&] {
                return fmt::format("[ws] Failed to convert {} body to ShortLocateRequest",
                                   d.type());
            });
            return d.unknown();
        }
        return message::ShortLocateUpdate{std::move(*request)};
    });
}

WsMessage decode_default_routes(const Decoding& d) {
    return d.read<DefaultRoutesBody>(
        "VEDE_DEFAULT_BROKERAGE_ROUTING", "", [&](DefaultRoutesBody&& body) {
            // The routes are printed before they are moved into the message; the other order would
            // log an emptied map.
            d.sinks.debug_with(
                [&] { return "[ws] DEFAULT_ROUTES: " + debug_string(body.default_routes); });
            return message::DefaultRoutes{std::move(body.default_routes)};
        });
}

WsMessage decode_user_settings(const Decoding& d) {
    return d.read<UserSettingsBody>("USER_SETTINGS", "", [&](UserSettingsBody&& body) {
        d.sinks.debug_with(
            [&] { return fmt::format("[ws] USER_SETTINGS: {} keys", body.settings.size()); });
        return message::UserSettings{std::move(body.settings)};
    });
}

WsMessage decode_ladder(const Decoding& d) {
    return d.read_body<std::vector<LadderBookWire>>(
        [](std::vector<LadderBookWire>&& books) { return message::Ladder{std::move(books)}; });
}

WsMessage decode_time_and_sale(const Decoding& d) {
    return d.read_body<std::vector<TimeAndSaleSymbolWire>>(
        [](std::vector<TimeAndSaleSymbolWire>&& groups) {
            return message::TimeAndSale{std::move(groups)};
        });
}

WsMessage decode_order_rejections(const Decoding& d) {
    // No record is read here, so a body that is no list gives no parse failure, just an empty
    // result and then Unknown. The sinks go along because rejections are also reported as log
    // lines.
    auto rejections = order_rejections(d.envelope.body, d.sinks);
    if (rejections.empty()) {
        return d.unknown();
    }
    return message::OrderRejectReasons{std::move(rejections)};
}

// Pairs a type text with its handler. The types in the table are distinct, so the order of entries
// affects only the search time, not the result.
struct Handler {
    std::string_view type;
    WsMessage (*decode)(const Decoding&);
};

// The busiest types first: the table is searched in order.
constexpr Handler kHandlers[] = {
    {"QUOTE", decode_quotes},
    {"TRADE", decode_trades},
    {"SUMMARY", decode_summaries},
    {"LADDER", decode_ladder},
    {"TIME_AND_SALE", decode_time_and_sale},
    {"ACCOUNT_METRICS", decode_account_metrics},
    {"ORDERS", decode_orders},
    {"POSITIONS", decode_positions},
    {"ACCOUNTS", decode_accounts},
    {"ACCOUNT_SWITCHED", decode_account_switched},
    {"INSTRUMENTS", decode_instruments},
    {"MESSAGE", decode_order_rejections},
    {"SHORT_LOCATE_DESTINATIONS", decode_short_locate_destinations},
    {"SHORT_LOCATE_ORDER", decode_short_locate_orders},
    {"SHORT_LOCATE_UPDATE", decode_short_locate_update},
    {"SHORT_LOCATE_QUOTE", decode_short_locate_update},
    {"SHORT_LOCATE_STATUS", decode_short_locate_update},
    {"SHORT_LOCATE_REQUEST", decode_short_locate_update},
    {"VEDE_DEFAULT_BROKERAGE_ROUTING", decode_default_routes},
    {"USER_SETTINGS", decode_user_settings},
};

}  // namespace

// Takes the envelope by value so that handlers may move its parts into the message.
WsMessage decode_envelope(WsEnvelope envelope, const WireDiagnostics& sinks) {
    const Decoding decoding{envelope, sinks};
    for (const Handler& handler : kHandlers) {
        // The match is exact and case-sensitive: "quote" does not reach the "QUOTE" handler and
        // ends as Unknown.
        if (handler.type == envelope.type) {
            return handler.decode(decoding);
        }
    }
    return decoding.unknown();
}

}  // namespace velquor::dxtrade

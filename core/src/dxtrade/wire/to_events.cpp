/*
 * Turns a decoded message into application events by visiting the variant with `EventSink`, whose
 * overload for the held alternative appends to the caller's vector. `to_events` starts from an
 * empty vector and goes through `append_events`, so both give the same events. Some alternatives
 * give exactly one event, even for an empty list, while others give one per element and so none
 * for an empty list.
 */
#include "dxtrade/wire/to_events.hpp"

#include <string>
#include <utility>

#include "dxtrade/wire/leading_chars.hpp"

namespace velquor::dxtrade {
namespace {

// Caps only the quoted body, so a large unknown payload does not fill the debug line; the message
// type is written in full.
constexpr std::size_t kUnhandledBodyChars = 200;

// One overload per message alternative; each appends that message's events.
class EventSink {
public:
    // Keeps references only, so the vector and the diagnostics must outlive the sink.
    // `append_events` uses it as a temporary within one visit.
    EventSink(std::vector<BrokerEvent>& events, const WireDiagnostics& sinks)
        : events_(events), sinks_(sinks) {}

    void operator()(message::Accounts&& m) {
        event::Accounts out;
        out.accounts.reserve(m.body.available_accounts.size());
        for (DxTradeAccount& account : m.body.available_accounts) {
            out.accounts.push_back(to_account_info(std::move(account)));
        }
        // Without a current account in the message, `out.current` keeps its initial value and the
        // event is still sent.
        if (m.body.current_account) {
            out.current = to_account_info(std::move(*m.body.current_account));
        }
        events_.emplace_back(std::move(out));
    }
    void operator()(message::AccountSwitched&& m) {
        events_.emplace_back(event::AccountSwitched{std::move(m.account_id)});
    }
    void operator()(message::AccountMetrics&& m) {
        events_.emplace_back(event::AccountMetrics{std::move(m.account_id), m.metrics});
    }
    void operator()(message::Orders&& m) {
        events_.emplace_back(event::Orders{std::move(m.account_id), std::move(m.orders)});
    }
    void operator()(message::Positions&& m) {
        events_.emplace_back(event::Positions{std::move(m.account_id), std::move(m.positions)});
    }
    void operator()(message::Instruments&& m) {
        events_.emplace_back(event::Instruments{std::move(m.instruments)});
    }
    // Quotes, trades and summaries all carry price quotes, so the three end in the same kind of
    // event and a consumer cannot tell from it which message it came from.
    void operator()(message::Quotes&& m) { price_updates(m.quotes); }
    void operator()(message::Trades&& m) { price_updates(m.quotes); }
    void operator()(message::Summaries&& m) { price_updates(m.quotes); }
    void operator()(message::ShortLocateDestinations&& m) {
        events_.emplace_back(event::ShortLocateDestinations{std::move(m.destinations)});
    }
    void operator()(message::ShortLocateUpdate&& m) {
        events_.emplace_back(event::ShortLocateUpdate{std::move(m.request)});
    }
    // Each request becomes the same event as a single update, so a list of three gives three
    // `ShortLocateUpdate` events in list order.
    void operator()(message::ShortLocateOrders&& m) {
        for (ShortLocateRequest& request : m.requests) {
            events_.emplace_back(event::ShortLocateUpdate{std::move(request)});
        }
    }
    void operator()(message::DefaultRoutes&& m) {
        events_.emplace_back(event::DefaultRoutes{std::move(m.routes)});
    }
    void operator()(message::UserSettings&& m) {
        events_.emplace_back(event::UserSettings{std::move(m.settings)});
    }
    void operator()(message::Ladder&& m) {
        for (LadderBookWire& book : m.books) {
            // `to_depth` may give nothing; that book is then skipped and the remaining books of
            // the message are still converted.
            if (auto depth = to_depth(std::move(book))) {
                events_.emplace_back(std::move(*depth));
            }
        }
    }
    void operator()(message::TimeAndSale&& m) {
        for (TimeAndSaleSymbolWire& group : m.groups) {
            append_prints(std::move(group), events_);
        }
    }
    void operator()(message::OrderRejectReasons&& m) {
        for (OrderRejection& rejection : m.rejections) {
            events_.emplace_back(event::OrderRejection{std::move(rejection)});
        }
    }
    void operator()(message::Unknown&& m) {
        // The lambda runs only when a debug sink is set, so the JSON text is not built for silent
        // diagnostics.
        sinks_.debug_with([&] {
            const std::string body = compact_json(m.raw);
            return "[ws] Unhandled message type=" + m.msg_type +
                   " body=" + std::string(leading_chars(body, kUnhandledBodyChars));
        });
    }

private:
    void price_updates(std::vector<PriceQuote>& quotes) {
        for (PriceQuote& quote : quotes) {
            events_.emplace_back(event::PriceUpdate{std::move(quote)});
        }
    }

    std::vector<BrokerEvent>& events_;
    const WireDiagnostics& sinks_;
};

}  // namespace

// Events already in the vector stay in front of the new ones. The message is passed on as an
// rvalue because the overloads take `&&` and empty its contents into the events.
void append_events(WsMessage&& message, std::vector<BrokerEvent>& events,
                   const WireDiagnostics& sinks) {
    std::visit(EventSink{events, sinks}, std::move(message));
}

std::vector<BrokerEvent> to_events(WsMessage&& message, const WireDiagnostics& sinks) {
    std::vector<BrokerEvent> events;
    append_events(std::move(message), events, sinks);
    return events;
}

}  // namespace velquor::dxtrade

/*
 * Puts the risk check between a trading action and the broker. `send_order` asks `guard_verdict`,
 * which judges the ticket against a `risk_picture` taken from the app's state at that moment, then
 * places the order and notes it in the ledger, where the next picture counts it.
 */
#include "app/trading/order_gate.hpp"

#include "app/stream_health.hpp"
#include "app/trading/account_sight.hpp"

namespace velquor::app {

bool quote_fresh(const App& app, const std::string& symbol) {
    if (app.stream_ended) {
        return false;
    }
    if (!stream_trouble(app)) {
        return true;
    }
    // Age matters only while the stream has trouble; a symbol with no recorded time then counts as
    // stale.
    const auto seen = app.quote_seen_at.find(symbol);
    return seen != app.quote_seen_at.end() && app.services.now() - seen->second <= kQuoteFreshness;
}

RiskPicture risk_picture(const App& app, const std::string& symbol) {
    const AccountLedger& ledger = app.state.ledger;
    RiskPicture picture;
    picture.account = app.state.current_account_id().value_or("");
    picture.blind = account_sight(app).blind;
    // A stale quote is left out, so the picture looks the same as for a symbol without one.
    if (const auto quote = app.state.quotes.find(symbol);
        quote != app.state.quotes.end() && quote_fresh(app, symbol)) {
        picture.quote = quote->second;
    }
    picture.position = ledger.position(symbol);
    picture.working_buy = ledger.working(symbol, OrderSide::Buy);
    picture.working_sell = ledger.working(symbol, OrderSide::Sell);
    if (ledger.metrics_fresh()) {
        picture.day_pnl = day_pnl(app.state.metrics);
    }
    return picture;
}

std::optional<std::string> guard_verdict(const App& app, const OrderTicket& ticket,
                                         OrderPurpose purpose) {
    if (!app.config.risk) {
        return std::nullopt;
    }
    return risk_check(ticket, risk_picture(app, ticket.symbol), *app.config.risk, purpose);
}

SendResult send_order(App& app, const OrderTicket& ticket, OrderPurpose purpose, CloseKind close) {
    if (auto blocked = guard_verdict(app, ticket, purpose)) {
        app_debug("risk guard: " + *blocked);
        return Blocked{std::move(*blocked)};
    }
    Result<std::string> answer = app.broker->place_order(ticket);
    if (answer) {
        // Only accepted orders are noted; a failed one would wrongly count as working.
        app.state.ledger.note_sent(ticket, close, app.services.now());
    }
    return answer;
}

}  // namespace velquor::app

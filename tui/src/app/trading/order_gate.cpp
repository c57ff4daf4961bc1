#include "app/trading/order_gate.hpp"

#include <cmath>

#include "app/stream_health.hpp"
#include "app/trading/quote_price.hpp"

namespace velquor::app {
namespace {

std::string current_account(const App& app) { return app.state.current_account_id().value_or(""); }

double open_quantity(const Order& order) {
    if (order.remaining_quantity) {
        return std::fabs(*order.remaining_quantity);
    }
    return std::max(0.0, std::fabs(order.quantity.value_or(0.0)) - std::fabs(filled_quantity(order)));
}

// The stream still delivers: not ended, and not silent past its liveness limit.
bool stream_live(const App& app) { return !app.stream_ended && !stream_stale(app); }

}  // namespace

std::vector<const Order*> working_orders(const App& app) {
    const std::string account = current_account(app);
    std::vector<const Order*> working;
    for (const auto& [key, seen] : app.seen_orders) {
        const Order& order = seen.order;
        // IBKR's open orders name every account of the login; only the current one's count.
        const bool ours = !order.account || account.empty() || *order.account == account;
        if (ours && !is_finished_status(order.status)) {
            working.push_back(&order);
        }
    }
    return working;
}

bool quote_fresh(const App& app, const std::string& symbol) {
    if (app.stream_ended) {
        return false;
    }
    if (stream_live(app)) {
        return true;
    }
    const auto seen = app.quote_seen_at.find(symbol);
    return seen != app.quote_seen_at.end() && app.services.now() - seen->second <= kQuoteFreshness;
}

RiskPicture risk_picture(const App& app, const std::string& symbol) {
    RiskPicture picture;
    picture.account = current_account(app);
    picture.positions_known = app.position_tracker.positions_known();
    if (const auto quote = app.state.quotes.find(symbol);
        quote != app.state.quotes.end() && quote_fresh(app, symbol)) {
        picture.quote = quote->second;
    }
    picture.position = app.position_tracker.position(symbol, app.state.positions, app.seen_orders,
                                                     picture.account);
    const auto now = app.services.now();
    for (const Order* order : working_orders(app)) {
        const auto& key = order_key(*order);
        if (order->instrument != symbol ||
            (key && app.position_tracker.cancel_pending(*key, now))) {
            continue;
        }
        const auto side = order_side(*order);
        if (side == OrderSide::Buy) {
            picture.working_buy += open_quantity(*order);
        } else if (side == OrderSide::Sell) {
            picture.working_sell += open_quantity(*order);
        }
    }
    picture.day_pnl = day_pnl(app.state.metrics);
    return picture;
}

std::optional<std::string> guard_verdict(const App& app, const OrderTicket& ticket,
                                         OrderPurpose purpose) {
    if (!app.config.risk) {
        return std::nullopt;
    }
    return risk_check(ticket, risk_picture(app, ticket.symbol), *app.config.risk, purpose);
}

SendResult send_order(App& app, const OrderTicket& ticket, OrderPurpose purpose) {
    if (auto blocked = guard_verdict(app, ticket, purpose)) {
        app_debug("risk guard: " + *blocked);
        return Blocked{std::move(*blocked)};
    }
    return app.broker->place_order(ticket);
}

}  // namespace velquor::app

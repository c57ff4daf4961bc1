#include "app/trading/position_close.hpp"

#include <cmath>

#include <fmt/format.h>

namespace velquor::app {

OrderTicket closing_ticket(const Position& position, CloseSize size,
                           std::optional<double> limit_price) {
    const double held = signed_quantity(position);
    OrderTicket ticket;
    ticket.symbol = position.symbol.value_or("");
    ticket.side = held >= 0 ? OrderSide::Sell : OrderSide::Buy;
    if (size == CloseSize::Whole) {
        ticket.kind = OrderKind::Market;
        ticket.quantity = std::fabs(held);
    } else {
        ticket.kind = OrderKind::Limit;
        ticket.quantity = std::max(std::fabs(held) / 2.0, 1.0);
        ticket.limit_price = limit_price;
    }
    return ticket;
}

std::string held_text(const std::string& symbol, CloseHold reason) {
    return fmt::format("Close of {} skipped: {}", symbol,
                       reason == CloseHold::InFlight ? "a close is still in flight"
                                                     : "a fill has not reached the positions yet");
}

std::string close_status(const std::string& symbol, const CloseResult& result) {
    if (const auto* hold = std::get_if<CloseHeld>(&result)) {
        return held_text(symbol, hold->reason);
    }
    if (const auto* blocked = std::get_if<Blocked>(&result)) {
        return blocked->text;
    }
    const auto& answer = std::get<Result<std::string>>(result);
    return answer ? "Closing " + symbol : "Close error: " + answer.error().display();
}

CloseResult close_position(App& app, const Position& position, CloseSize size,
                           std::optional<double> limit_price, MarketClose market) {
    const std::string symbol = position.symbol.value_or("");
    const auto now = app.services.now();
    const std::string account = app.state.current_account_id().value_or("");
    if (const auto hold = app.position_tracker.close_hold(symbol, app.seen_orders,
                                                          working_orders(app), account, now)) {
        app_debug(held_text(symbol, *hold));
        return CloseHeld{*hold};
    }
    const OrderTicket ticket = closing_ticket(position, size, limit_price);
    Result<std::string> result = std::string();
    const BrokerCapabilities abilities = app.broker->capabilities();
    const bool by_market_order = abilities.market_order_closes || market == MarketClose::AsFallback;
    const bool by_broker =
        size == CloseSize::Whole && (abilities.closes_positions || !by_market_order);
    if (by_broker) {
        if (auto blocked = guard_verdict(app, ticket, OrderPurpose::Close)) {
            app_debug("risk guard: " + *blocked);
            return Blocked{std::move(*blocked)};
        }
        result = app.broker->close_position(position_code(position), symbol);
    } else {
        SendResult sent = send_order(app, ticket, OrderPurpose::Close);
        if (auto* blocked = std::get_if<Blocked>(&sent)) {
            return std::move(*blocked);
        }
        result = std::move(std::get<Result<std::string>>(sent));
    }
    if (result) {
        app.position_tracker.note_close_sent(symbol, snapshot_quantity(app.state.positions, symbol),
                                             now);
    }
    return result;
}

}  // namespace velquor::app

#include "app/trading/risk_guard.hpp"

#include <cmath>

#include <fmt/format.h>

#include "app/number_format.hpp"
#include "app/orders/order_list.hpp"

namespace velquor::app {
namespace {

// The quote price an order trades against, with its name for the status line.
struct QuotePrice {
    const char* name;
    double price;
};

std::optional<QuotePrice> quote_price(const AccountState& state, const OrderTicket& ticket) {
    const auto it = state.quotes.find(ticket.symbol);
    if (it == state.quotes.end()) {
        return std::nullopt;
    }
    const PriceQuote& quote = it->second;
    const bool buy = ticket.side == OrderSide::Buy;
    if (const auto& near = buy ? quote.ask : quote.bid) {
        return QuotePrice{buy ? "ask" : "bid", *near};
    }
    if (quote.last) {
        return QuotePrice{"last", *quote.last};
    }
    return std::nullopt;
}

double position_in(const AccountState& state, const std::string& symbol) {
    for (const Position& position : state.positions) {
        if (position.symbol == symbol) {
            return position.quantity.value_or(0.0);
        }
    }
    return 0.0;
}

double open_quantity(const Order& order) {
    if (order.remaining_quantity) {
        return std::fabs(*order.remaining_quantity);
    }
    return std::max(0.0, std::fabs(order.quantity.value_or(0.0)) -
                             std::fabs(order.filled_quantity.value_or(0.0)));
}

double working_on_side(const std::vector<const Order*>& working, const OrderTicket& ticket) {
    const char* side = ticket.side == OrderSide::Buy ? "BUY" : "SELL";
    double total = 0;
    for (const Order* order : working) {
        if (order->instrument == ticket.symbol && order->side == side &&
            !is_finished_status(order->status)) {
            total += open_quantity(*order);
        }
    }
    return total;
}

// An order that only takes away from the position, without going through zero.
bool reduces_position(const OrderTicket& ticket, double position) {
    const bool opposite = ticket.side == OrderSide::Buy ? position < 0 : position > 0;
    return opposite && ticket.quantity <= std::fabs(position);
}

double day_pnl(const AccountMetrics& metrics) {
    return metrics.day_closed_pl.value_or(0.0) + metrics.open_pl.value_or(0.0);
}

// Cut (not rounded) to one decimal, so a price just outside the band never reads as the band
// itself; the nudge keeps 12 (computed as 11.999…) from reading 11.9.
std::string percent_text(double value) {
    return fmt::format("{:.1f}", std::trunc(value * 10.0 + 1e-9) / 10.0);
}

std::optional<std::string> price_band(const OrderTicket& ticket, const QuotePrice& quote,
                                      double band) {
    if (!ticket.limit_price || quote.price <= 0) {
        return std::nullopt;
    }
    const double distance = std::fabs(*ticket.limit_price - quote.price) / quote.price * 100.0;
    if (!(distance > band)) {
        return std::nullopt;
    }
    return fmt::format("Blocked: price {} is {} % from {} {} (band {} %)",
                       format_price(*ticket.limit_price), percent_text(distance), quote.name,
                       format_price(quote.price), band);
}

}  // namespace

std::optional<std::string> risk_check(const OrderTicket& ticket, const AccountState& state,
                                      const std::vector<const Order*>& working,
                                      const RiskLimits& limits) {
    const auto quote = quote_price(state, ticket);
    if (!quote && limits.require_quote) {
        return fmt::format("Blocked: no quote for {} (quote required)", ticket.symbol);
    }
    if (limits.max_order_quantity && ticket.quantity > *limits.max_order_quantity) {
        return fmt::format("Blocked: quantity {} exceeds {} (max order quantity)",
                           ticket.quantity, *limits.max_order_quantity);
    }
    const std::optional<double> price =
        ticket.kind == OrderKind::Limit ? ticket.limit_price
                                        : (quote ? std::optional(quote->price) : std::nullopt);
    if (limits.max_order_notional && price &&
        ticket.quantity * *price > *limits.max_order_notional) {
        return fmt::format("Blocked: notional {} exceeds {} (max order notional)",
                           format_price(ticket.quantity * *price),
                           format_price(*limits.max_order_notional));
    }
    if (limits.price_band_pct && quote && ticket.kind == OrderKind::Limit) {
        if (auto blocked = price_band(ticket, *quote, *limits.price_band_pct)) {
            return blocked;
        }
    }
    const double position = position_in(state, ticket.symbol);
    if (limits.max_position_quantity) {
        const double sign = ticket.side == OrderSide::Buy ? 1.0 : -1.0;
        const double after =
            position + sign * (working_on_side(working, ticket) + ticket.quantity);
        if (std::fabs(after) > *limits.max_position_quantity) {
            return fmt::format("Blocked: position {} after fill exceeds {} (max position quantity)",
                               std::fabs(after), *limits.max_position_quantity);
        }
    }
    if (loss_limit_reached(state, limits) && !reduces_position(ticket, position)) {
        return fmt::format("Blocked: day P&L {} is at or below {} (daily loss limit)",
                           format_price(day_pnl(*state.metrics)),
                           format_price(-*limits.daily_loss_limit));
    }
    return std::nullopt;
}

bool loss_limit_reached(const AccountState& state, const RiskLimits& limits) {
    return limits.daily_loss_limit && state.metrics &&
           day_pnl(*state.metrics) <= -*limits.daily_loss_limit;
}

}  // namespace velquor::app

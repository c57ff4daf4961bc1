#include "app/trading/risk_guard.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/number_format.hpp"
#include "app/trading/quote_price.hpp"

namespace velquor::app {
namespace {

double side_sign(OrderSide side) { return side == OrderSide::Buy ? 1.0 : -1.0; }

double working_on_side(const RiskPicture& picture, OrderSide side) {
    return side == OrderSide::Buy ? picture.working_buy : picture.working_sell;
}

// The position once this order and the working orders on its side have filled.
double position_after(const OrderTicket& ticket, const RiskPicture& picture) {
    return picture.position +
           side_sign(ticket.side) * (working_on_side(picture, ticket.side) + ticket.quantity);
}

// Takes away from the position without going through zero, counting the working orders on
// the same side: ten sells of 100 against a long 100 do not all reduce it.
bool reduces_position(const OrderTicket& ticket, const RiskPicture& picture) {
    const double held = picture.position;
    const bool opposite = ticket.side == OrderSide::Buy ? held < 0 : held > 0;
    return opposite &&
           ticket.quantity + working_on_side(picture, ticket.side) <= std::fabs(held);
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

// The price an order's notional is counted at. A limit order may fill at its limit or better,
// and a sell limit far under the bid still fills near the bid: the higher of the two. A stop
// order is judged at its stop price.
std::optional<double> notional_price(const OrderTicket& ticket,
                                     const std::optional<QuotePrice>& quote) {
    if (ticket.kind == OrderKind::Market) {
        return quote ? std::optional(quote->price) : std::nullopt;
    }
    if (ticket.kind == OrderKind::Stop) {
        return ticket.stop_price;
    }
    if (!ticket.limit_price) {
        return std::nullopt;
    }
    const bool quoted_side = quote && std::string_view(quote->name) != "last";
    return quoted_side ? std::max(*ticket.limit_price, quote->price) : *ticket.limit_price;
}

std::optional<std::string> new_risk_rules(const OrderTicket& ticket, const RiskPicture& picture,
                                          const RiskLimits& limits) {
    const auto quote =
        picture.quote ? reference_quote(*picture.quote, ticket.side) : std::nullopt;
    if (!quote && limits.require_quote) {
        return fmt::format("Blocked: no quote for {} (quote required)", ticket.symbol);
    }
    if (limits.max_order_quantity && ticket.quantity > *limits.max_order_quantity) {
        return fmt::format("Blocked: quantity {} exceeds {} (max order quantity)",
                           ticket.quantity, *limits.max_order_quantity);
    }
    const auto price = notional_price(ticket, quote);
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
    if (limits.max_position_quantity) {
        const double after = position_after(ticket, picture);
        // Whatever the limit, an order that brings the position closer to zero may go:
        // blocking it would keep the trader from getting back under the limit.
        const bool towards_zero = std::fabs(after) < std::fabs(picture.position);
        if (!towards_zero && std::fabs(after) > *limits.max_position_quantity) {
            return fmt::format("Blocked: position {} after fill exceeds {} (max position quantity)",
                               std::fabs(after), *limits.max_position_quantity);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> day_pnl(const std::optional<AccountMetrics>& metrics) {
    if (!metrics) {
        return std::nullopt;
    }
    if (metrics->day_net_pl) {
        return metrics->day_net_pl;
    }
    return metrics->day_closed_pl.value_or(0.0) + metrics->open_pl.value_or(0.0);
}

std::optional<std::string> risk_check(const OrderTicket& ticket, const RiskPicture& picture,
                                      const RiskLimits& limits, OrderPurpose purpose) {
    if (!picture.positions_known) {
        return fmt::format("Blocked: waiting for {}'s positions", picture.account);
    }
    const bool closing_only = purpose == OrderPurpose::Close && reduces_position(ticket, picture);
    if (!closing_only) {
        if (auto blocked = new_risk_rules(ticket, picture, limits)) {
            return blocked;
        }
    }
    if (limits.daily_loss_limit && picture.day_pnl && *picture.day_pnl <= -*limits.daily_loss_limit &&
        !reduces_position(ticket, picture)) {
        return fmt::format("Blocked: day P&L {} is at or below {} (daily loss limit)",
                           format_price(*picture.day_pnl), format_price(-*limits.daily_loss_limit));
    }
    return std::nullopt;
}

bool loss_limit_reached(const AccountState& state, const RiskLimits& limits) {
    const auto pnl = day_pnl(state.metrics);
    return limits.daily_loss_limit && pnl && *pnl <= -*limits.daily_loss_limit;
}

}  // namespace velquor::app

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
// the same side: ten sells of 100 against a long 100 do not all reduce it. A close is sized
// against the trader's working exits by its sender, so only its own size counts.
bool reduces_position(const OrderTicket& ticket, const RiskPicture& picture, OrderPurpose purpose) {
    const double held = picture.position;
    const bool opposite = ticket.side == OrderSide::Buy ? held < 0 : held > 0;
    const double ahead = purpose == OrderPurpose::Close ? 0.0 : working_on_side(picture, ticket.side);
    return opposite && ticket.quantity + ahead <= std::fabs(held);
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

// The price an order's notional is counted at: the highest price it may trade at. A limit
// order may fill at its limit or better, and a sell limit far under the bid still fills near
// the bid: the higher of the two. A stop already through the market triggers at once and
// trades at the quote, so a stop counts at the higher of its stop and its side of the quote,
// and a stop limit also at its limit.
std::optional<double> notional_price(const OrderTicket& ticket,
                                     const std::optional<QuotePrice>& quote) {
    if (ticket.kind == OrderKind::Market) {
        return quote ? std::optional(quote->price) : std::nullopt;
    }
    const bool quoted_side = quote && std::string_view(quote->name) != "last";
    std::optional<double> price;
    const auto consider = [&](std::optional<double> candidate) {
        if (candidate) {
            price = price ? std::max(*price, *candidate) : *candidate;
        }
    };
    if (ticket.kind != OrderKind::Limit) {
        consider(ticket.stop_price);
    }
    if (ticket.kind != OrderKind::Stop) {
        consider(ticket.limit_price);
    }
    if (price && quoted_side) {
        consider(quote->price);
    }
    return price;
}

// Both prices of a stop limit are checked: either may be a fat finger.
std::optional<std::string> band_rule(const OrderTicket& ticket, const QuotePrice& quote,
                                     double band) {
    if (ticket.kind == OrderKind::Market) {
        return std::nullopt;
    }
    for (const auto& price : {ticket.stop_price, ticket.limit_price}) {
        if (!price) {
            continue;
        }
        OrderTicket priced = ticket;
        priced.limit_price = price;
        if (auto blocked = price_band(priced, quote, band)) {
            return blocked;
        }
    }
    return std::nullopt;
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
    if (limits.price_band_pct && quote) {
        if (auto blocked = band_rule(ticket, *quote, *limits.price_band_pct)) {
            return blocked;
        }
    }
    if (limits.max_position_quantity) {
        const double after = position_after(ticket, picture);
        // Whatever the limit, an order that brings the position closer to zero on its side may
        // go: blocking it would keep the trader from getting back under the limit. Through
        // zero it is a new position on the other side, judged by the limit.
        const bool same_side = after == 0 || (after > 0) == (picture.position > 0);
        const bool towards_zero = same_side && std::fabs(after) < std::fabs(picture.position);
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
    if (!metrics->day_closed_pl && !metrics->open_pl) {
        return std::nullopt;  // figures without a P&L say nothing of the day
    }
    return metrics->day_closed_pl.value_or(0.0) + metrics->open_pl.value_or(0.0);
}

std::optional<std::string> risk_check(const OrderTicket& ticket, const RiskPicture& picture,
                                      const RiskLimits& limits, OrderPurpose purpose) {
    if (picture.blind) {
        return "Blocked: " + *picture.blind;
    }
    const bool reducing = reduces_position(ticket, picture, purpose);
    if (!(purpose == OrderPurpose::Close && reducing)) {
        if (auto blocked = new_risk_rules(ticket, picture, limits)) {
            return blocked;
        }
    }
    if (limits.daily_loss_limit && !reducing) {
        if (!picture.day_pnl) {
            return fmt::format("Blocked: day P&L of {} not known yet", picture.account);
        }
        if (*picture.day_pnl <= -*limits.daily_loss_limit) {
            return fmt::format("Blocked: day P&L {} is at or below {} (daily loss limit)",
                               format_price(*picture.day_pnl),
                               format_price(-*limits.daily_loss_limit));
        }
    }
    return std::nullopt;
}

bool loss_limit_reached(const AccountState& state, const RiskLimits& limits) {
    if (!state.ledger.metrics_fresh()) {
        return false;  // figures cached from an earlier visit to the account say nothing of now
    }
    const auto pnl = day_pnl(state.metrics);
    return limits.daily_loss_limit && pnl && *pnl <= -*limits.daily_loss_limit;
}

}  // namespace velquor::app

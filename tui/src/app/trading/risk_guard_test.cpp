#include "app/trading/risk_guard.hpp"

#include <gtest/gtest.h>

namespace velquor::app {
namespace {

constexpr auto Buy = OrderSide::Buy;
constexpr auto Sell = OrderSide::Sell;
constexpr auto Limit = OrderKind::Limit;
constexpr auto Market = OrderKind::Market;

// AAPL bid 189.46, ask 189.48, last 189.47; a long position of 100; a working buy of 30 and
// a working sell of 20; the day is 200 down realized and 300 down open (-500 in all).
AccountState market_state() {
    AccountState state(AccountState::TraceSink{});
    AccountInfo account;
    account.id = "A1";
    state.apply(event::Accounts{{account}, account});
    PriceQuote quote;
    quote.symbol = "AAPL";
    quote.bid = 189.46;
    quote.ask = 189.48;
    quote.last = 189.47;
    state.apply(event::PriceUpdate{quote});
    PriceQuote last_only;
    last_only.symbol = "LAST";
    last_only.last = 50.0;
    state.apply(event::PriceUpdate{last_only});
    Position held;
    held.symbol = "AAPL";
    held.quantity = 100;
    state.apply(event::Positions{"A1", {held}});
    AccountMetrics metrics;
    metrics.day_closed_pl = -200;
    metrics.open_pl = -300;
    state.apply(event::AccountMetrics{"A1", metrics});
    return state;
}

Order working(std::string side, double quantity, double filled = 0) {
    Order o;
    o.instrument = "AAPL";
    o.side = std::move(side);
    o.status = "WORKING";
    o.quantity = quantity;
    o.filled_quantity = filled;
    return o;
}

struct GuardCase {
    const char* name;
    RiskLimits limits;
    OrderTicket ticket;
    const char* blocked;  // nullptr: the order goes
};

RiskLimits quantity_limit(double v) { return {.max_order_quantity = v}; }
RiskLimits notional_limit(double v) { return {.max_order_notional = v}; }
RiskLimits band(double v) { return {.price_band_pct = v}; }
RiskLimits position_limit(double v) { return {.max_position_quantity = v}; }
RiskLimits loss_limit(double v) { return {.daily_loss_limit = v}; }

TEST(RiskGuard, EachRuleAtJustUnderAndJustOverItsLimit) {
    const GuardCase cases[] = {
        {"no limits", {}, {"AAPL", Buy, Limit, 1e6, 1.0}, nullptr},
        // Order quantity.
        {"quantity at the limit", quantity_limit(100), {"AAPL", Buy, Limit, 100, 189.0}, nullptr},
        {"quantity under", quantity_limit(100), {"AAPL", Sell, Market, 99.5}, nullptr},
        {"quantity over", quantity_limit(100), {"AAPL", Buy, Limit, 100.5, 189.0},
         "Blocked: quantity 100.5 exceeds 100 (max order quantity)"},
        // Notional: limit price, or the quote's reference price for a market order.
        {"notional at the limit", notional_limit(1890), {"AAPL", Buy, Limit, 10, 189.0}, nullptr},
        {"notional over by a limit price", notional_limit(1889.99),
         {"AAPL", Buy, Limit, 10, 189.0},
         "Blocked: notional 1890.00 exceeds 1889.99 (max order notional)"},
        {"market buy priced at the ask", notional_limit(1894.79), {"AAPL", Buy, Market, 10},
         "Blocked: notional 1894.80 exceeds 1894.79 (max order notional)"},
        {"market sell priced at the bid", notional_limit(1894.79), {"AAPL", Sell, Market, 10},
         nullptr},
        {"market without a quote cannot be priced", notional_limit(1), {"MSFT", Buy, Market, 10},
         nullptr},
        // Price band around ask (buys), bid (sells), or last.
        {"fat finger buy", band(5), {"AAPL", Buy, Limit, 1, 19.0},
         "Blocked: price 19.00 is 89.9 % from ask 189.48 (band 5 %)"},
        {"sell inside the band", band(5), {"AAPL", Sell, Limit, 1, 180.0}, nullptr},
        {"sell just outside", band(5), {"AAPL", Sell, Limit, 1, 179.98},
         "Blocked: price 179.98 is 5.0 % from bid 189.46 (band 5 %)"},
        {"buy far above the ask", band(2.5), {"AAPL", Buy, Limit, 1, 200.0},
         "Blocked: price 200.00 is 5.5 % from ask 189.48 (band 2.5 %)"},
        {"last when bid and ask are missing", band(10), {"LAST", Sell, Limit, 1, 44.0},
         "Blocked: price 44.00 is 12.0 % from last 50.00 (band 10 %)"},
        {"market orders have no price to band", band(1), {"AAPL", Buy, Market, 1}, nullptr},
        {"no quote: the band cannot apply", band(1), {"MSFT", Buy, Limit, 1, 1.0}, nullptr},
        {"no quote, quote required", {.price_band_pct = 1, .require_quote = true},
         {"MSFT", Buy, Limit, 1, 1.0}, "Blocked: no quote for MSFT (quote required)"},
        // Position after the fill: 100 held, 30 more working to buy, 20 to sell.
        {"buy to the position limit", position_limit(200), {"AAPL", Buy, Limit, 70, 189.0},
         nullptr},
        {"buy past it with the working buys", position_limit(200),
         {"AAPL", Buy, Limit, 70.5, 189.0},
         "Blocked: position 200.5 after fill exceeds 200 (max position quantity)"},
        {"a sell only reduces", position_limit(100), {"AAPL", Sell, Market, 50}, nullptr},
        {"a sell through zero into a short", position_limit(100),
         {"AAPL", Sell, Limit, 181, 189.0},
         "Blocked: position 101 after fill exceeds 100 (max position quantity)"},
        // Daily loss: realized -200 plus open -300 is -500.
        {"loss just under the limit", loss_limit(500.01), {"AAPL", Buy, Limit, 1, 189.0},
         nullptr},
        {"loss at the limit blocks a buy", loss_limit(500), {"AAPL", Buy, Limit, 1, 189.0},
         "Blocked: day P&L -500.00 is at or below -500.00 (daily loss limit)"},
        {"loss over the limit still lets a reducing sell go", loss_limit(400),
         {"AAPL", Sell, Market, 100}, nullptr},
        {"but not a sell that opens a short", loss_limit(400), {"AAPL", Sell, Market, 101},
         "Blocked: day P&L -500.00 is at or below -400.00 (daily loss limit)"},
        {"nor a new position elsewhere", loss_limit(400), {"MSFT", Sell, Limit, 1, 400.0},
         "Blocked: day P&L -500.00 is at or below -400.00 (daily loss limit)"},
    };
    const AccountState state = market_state();
    const Order buy = working("BUY", 40, 10);
    const Order sell = working("SELL", 20);
    Order done = working("BUY", 1000);
    done.status = "FILLED";
    const std::vector<const Order*> open = {&buy, &sell, &done};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = risk_check(c.ticket, state, open, c.limits);
        if (c.blocked == nullptr) {
            EXPECT_EQ(verdict, std::nullopt);
        } else {
            EXPECT_EQ(verdict, std::string(c.blocked));
        }
    }
}

TEST(RiskGuard, LossLimitNeedsFiguresAndALimit) {
    AccountState state = market_state();
    EXPECT_TRUE(loss_limit_reached(state, loss_limit(500)));
    EXPECT_FALSE(loss_limit_reached(state, loss_limit(500.5)));
    EXPECT_FALSE(loss_limit_reached(state, {}));
    state.metrics.reset();
    EXPECT_FALSE(loss_limit_reached(state, loss_limit(0)));
    EXPECT_EQ(risk_check({"AAPL", Buy, Limit, 1, 189.0}, state, {}, loss_limit(0)),
              std::nullopt);
}

}  // namespace
}  // namespace velquor::app

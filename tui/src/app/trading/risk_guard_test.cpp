/*
 * Feeds hand-built risk pictures to risk_check and compares the whole status text, so a changed
 * number, wording or order of the rules fails a test. Table tests pass rows to expect_verdicts,
 * which builds the picture anew from each ticket's symbol and takes a null text to mean that the
 * order goes. Other tests change a picture step by step, where one order affects the next or a
 * value goes missing. The last test also sends events through an AccountState, because the loss
 * limit depends on whether the figures arrived since the account became current.
 */
#include "app/trading/risk_guard.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace velquor::app {
namespace {

constexpr auto Buy = OrderSide::Buy;
constexpr auto Sell = OrderSide::Sell;
constexpr auto Limit = OrderKind::Limit;
constexpr auto Market = OrderKind::Market;
constexpr auto Stop = OrderKind::Stop;
constexpr auto StopLimit = OrderKind::StopLimit;

using testing_support::quote;

// AAPL: bid 189.46, ask 189.48, last 189.47; long 100; working buys of 30 and sells of 20;
// the day is 500 down. LAST has only a last price of 50 and no position; MSFT has no quote.
RiskPicture picture_of(const std::string& symbol) {
    RiskPicture picture;
    picture.account = "A1";
    // The day's loss belongs to the account and not to a symbol, so each picture carries it, also
    // those without a position or a quote.
    picture.day_pnl = -500;
    if (symbol == "AAPL") {
        picture.quote = quote("AAPL", 189.46, 189.48, 189.47);
        picture.position = 100;
        picture.working_buy = 30;
        picture.working_sell = 20;
    } else if (symbol == "LAST") {
        picture.quote = quote("LAST", std::nullopt, std::nullopt, 50.0);
    }
    return picture;
}

// The rows fill these fields by position. The purpose comes last and has a default, so only the
// rows that test a close need to name it.
struct GuardCase {
    const char* name;
    RiskLimits limits;
    OrderTicket ticket;
    const char* blocked;  // nullptr: the order goes
    OrderPurpose purpose = OrderPurpose::Trade;
};

// Each of these helpers sets one limit and leaves the others unset, so a blocked row in a table
// that uses them points to that single rule.
RiskLimits quantity_limit(double v) { return {.max_order_quantity = v}; }
RiskLimits notional_limit(double v) { return {.max_order_notional = v}; }
RiskLimits band(double v) { return {.price_band_pct = v}; }
RiskLimits position_limit(double v) { return {.max_position_quantity = v}; }
RiskLimits loss_limit(double v) { return {.daily_loss_limit = v}; }

// `picture` is called again for each case, so no row sees changes made for another. The null text
// needs its own branch because a std::string cannot be built from a null pointer.
void expect_verdicts(const std::vector<GuardCase>& cases,
                     const std::function<RiskPicture(const std::string&)>& picture) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = risk_check(c.ticket, picture(c.ticket.symbol), c.limits, c.purpose);
        if (c.blocked == nullptr) {
            EXPECT_EQ(verdict, std::nullopt);
        } else {
            EXPECT_EQ(verdict, std::string(c.blocked));
        }
    }
}

// A limit is still allowed at its exact value: quantity 100 passes a limit of 100 and 100.5 does
// not. The daily loss works the other way, as a loss of exactly 500 already blocks at a limit of
// 500. For the notional, a buy of 10 with limit 180 counts at the ask, 10 × 189.48 = 1894.80,
// while a market sell of 10 counts at the bid, 1894.60, and stays under 1894.79.
TEST(RiskGuard, EachRuleAtJustUnderAndJustOverItsLimit) {
    // Band texts are cut, not rounded: a buy at 19 is 89.97 % off and reads 89.9, and a sell at
    // 179.98 is just over 5 % off and reads 5.0. The position rows add working orders on the same
    // side: 100 + 30 + 70 = 200 passes, and a sell of 181 gives 100 - 20 - 181 = -101. At the loss
    // limit a sell of 80 fits, since 80 + 20 working is the whole 100, but 81 would go through
    // zero.
    expect_verdicts(
        {
            {"no limits", {}, {"AAPL", Buy, Limit, 1e6, 1.0}, nullptr},
            // Order quantity.
            {"quantity at the limit", quantity_limit(100), {"AAPL", Buy, Limit, 100, 189.0},
             nullptr},
            {"quantity under", quantity_limit(100), {"AAPL", Sell, Market, 99.5}, nullptr},
            {"quantity over", quantity_limit(100), {"AAPL", Buy, Limit, 100.5, 189.0},
             "Blocked: quantity 100.5 exceeds 100 (max order quantity)"},
            // Notional: a buy at the higher of its limit and the ask, a sell at the higher of
            // its limit and the bid, a market order at the quote.
            {"buy limit above the ask at the limit", notional_limit(1900),
             {"AAPL", Buy, Limit, 10, 190.0}, nullptr},
            {"buy limit above the ask over", notional_limit(1899.99),
             {"AAPL", Buy, Limit, 10, 190.0},
             "Blocked: notional 1900.00 exceeds 1899.99 (max order notional)"},
            {"buy limit under the ask counts the ask", notional_limit(1894.79),
             {"AAPL", Buy, Limit, 10, 180.0},
             "Blocked: notional 1894.80 exceeds 1894.79 (max order notional)"},
            {"market buy priced at the ask", notional_limit(1894.79), {"AAPL", Buy, Market, 10},
             "Blocked: notional 1894.80 exceeds 1894.79 (max order notional)"},
            {"market sell priced at the bid", notional_limit(1894.79),
             {"AAPL", Sell, Market, 10}, nullptr},
            {"market without a quote cannot be priced", notional_limit(1),
             {"MSFT", Buy, Market, 10}, nullptr},
            {"a limit without a quote counts its limit", notional_limit(1000),
             {"MSFT", Buy, Limit, 10, 100.01},
             "Blocked: notional 1000.10 exceeds 1000.00 (max order notional)"},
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
            {"market orders have no price to band", band(1), {"AAPL", Buy, Market, 1},
             nullptr},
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
            // Daily loss: -500 for the day.
            {"loss just under the limit", loss_limit(500.01), {"AAPL", Buy, Limit, 1, 189.0},
             nullptr},
            {"loss at the limit blocks a buy", loss_limit(500), {"AAPL", Buy, Limit, 1, 189.0},
             "Blocked: day P&L -500.00 is at or below -500.00 (daily loss limit)"},
            {"loss over the limit still lets a reducing sell go", loss_limit(400),
             {"AAPL", Sell, Market, 80}, nullptr},
            {"but not one that the working sells carry past zero", loss_limit(400),
             {"AAPL", Sell, Market, 81},
             "Blocked: day P&L -500.00 is at or below -400.00 (daily loss limit)"},
            {"nor a new position elsewhere", loss_limit(400), {"MSFT", Sell, Limit, 1, 400.0},
             "Blocked: day P&L -500.00 is at or below -400.00 (daily loss limit)"},
        },
        picture_of);
}

// Fat fingers the first rules let through, and ways out they blocked.
TEST(RiskGuard, ASellLimitFarUnderTheBidCountsAtTheBid) {
    // Counted at its own limit the order would be worth 1890 and pass. Since it would fill near
    // the bid, it counts as 1000 × 189.46 = 189460.
    expect_verdicts({{"SELL 1000 @ 1.89 meant 189", notional_limit(50000),
                      {"AAPL", Sell, Limit, 1000, 1.89},
                      "Blocked: notional 189460.00 exceeds 50000.00 (max order notional)"}},
                    picture_of);
}

TEST(RiskGuard, AtTheLossLimitOnlyOneReducingSellFitsTheLong) {
    // Each sell that went out is working when the next is judged.
    RiskPicture picture = picture_of("AAPL");
    // Starts without the usual 20 working sells. With them even the first sell would not count as
    // reducing, as 100 + 20 is more than the 100 held.
    picture.working_sell = 0;
    int passed = 0;
    for (int i = 0; i < 10; ++i) {
        if (!risk_check({"AAPL", Sell, Limit, 100, 189.0}, picture, loss_limit(400))) {
            ++passed;
            // The next sell is judged with this one ahead of it: 100 + 100 is more than the 100
            // held, so it no longer reduces and the daily loss rule stops it.
            picture.working_sell += 100;
        }
    }
    EXPECT_EQ(passed, 1);
}

TEST(RiskGuard, AnOrderTowardsZeroPassesThePositionLimitWhateverItIs) {
    const auto over_the_limit = [](const std::string&) {
        RiskPicture picture;
        // Without a quote or working orders, only the position and the ticket's quantity decide
        // these rows; the limit prices of 1.0 play no part.
        picture.position = 1200;
        return picture;
    };
    // Selling 100 leaves 1100, still over the limit of 1000, but it goes because it is nearer to
    // zero on the same side. Selling 2300 leaves -1100, which is also nearer to zero than 1200,
    // but it is a new short and the limit applies. Selling 2100 leaves -900, a short within the
    // limit.
    expect_verdicts(
        {
            {"sell back towards the limit", position_limit(1000), {"AAPL", Sell, Limit, 100, 1.0},
             nullptr},
            {"sell all of it", position_limit(1000), {"AAPL", Sell, Market, 1200}, nullptr},
            {"a buy adds to it", position_limit(1000), {"AAPL", Buy, Limit, 1, 1.0},
             "Blocked: position 1201 after fill exceeds 1000 (max position quantity)"},
            {"a sell past zero into a short over the limit", position_limit(1000),
             {"AAPL", Sell, Market, 2500},
             "Blocked: position 1300 after fill exceeds 1000 (max position quantity)"},
            {"a flip to a smaller short still over the limit", position_limit(1000),
             {"AAPL", Sell, Market, 2300},
             "Blocked: position 1100 after fill exceeds 1000 (max position quantity)"},
            {"a flip to a short within the limit", position_limit(1000),
             {"AAPL", Sell, Market, 2100}, nullptr},
        },
        over_the_limit);
}

// A stop already through the market triggers at once and trades at the quote; both prices
// of a stop limit may be the fat finger.
TEST(RiskGuard, StopsCountAtTheMarketTheyWouldTriggerInto) {
    // In these tickets the price after the quantity is the limit and the last one is the stop. The
    // buy stop at 18.95 would be worth only 18950 at its own price; at the ask it is 1000 × 189.48
    // = 189480. The stop limit takes the highest of 200, 210 and the ask, so 10 × 210 = 2100. In
    // the band rows one price is near the bid and the other far off, first the stop and then the
    // limit, to show that either one blocks the order.
    expect_verdicts(
        {
            {"buy stop far under the ask counts at the ask", notional_limit(50000),
             {"AAPL", Buy, Stop, 1000, std::nullopt, TimeInForce::Day, 18.95},
             "Blocked: notional 189480.00 exceeds 50000.00 (max order notional)"},
            {"buy stop above the ask counts at its stop", notional_limit(1999.99),
             {"AAPL", Buy, Stop, 10, std::nullopt, TimeInForce::Day, 200.0},
             "Blocked: notional 2000.00 exceeds 1999.99 (max order notional)"},
            {"stop limit counts at its limit when higher", notional_limit(2099.99),
             {"AAPL", Buy, StopLimit, 10, 210.0, TimeInForce::Day, 200.0},
             "Blocked: notional 2100.00 exceeds 2099.99 (max order notional)"},
            {"a stop's price is banded", band(5),
             {"AAPL", Buy, Stop, 1, std::nullopt, TimeInForce::Day, 18.95},
             "Blocked: price 18.95 is 89.9 % from ask 189.48 (band 5 %)"},
            {"a stop limit's stop is banded", band(5),
             {"AAPL", Sell, StopLimit, 1, 185.0, TimeInForce::Day, 18.5},
             "Blocked: price 18.50 is 90.2 % from bid 189.46 (band 5 %)"},
            {"a stop limit's limit is banded", band(5),
             {"AAPL", Sell, StopLimit, 1, 18.4, TimeInForce::Day, 185.0},
             "Blocked: price 18.40 is 90.2 % from bid 189.46 (band 5 %)"},
            {"a stop limit inside the band", band(5),
             {"AAPL", Sell, StopLimit, 1, 184.9, TimeInForce::Day, 185.0}, nullptr},
        },
        picture_of);
}

TEST(RiskGuard, AClosePassesNewRiskRulesOnlyUpToThePosition) {
    // Every limit is set, and tightly, so an order judged as new risk cannot pass. The missing
    // quote is checked first among these rules, which is why the blocked rows all give the same
    // text.
    const RiskLimits tight{.max_order_quantity = 10,
                           .max_order_notional = 100,
                           .price_band_pct = 0.1,
                           .max_position_quantity = 10,
                           .daily_loss_limit = 100,
                           .require_quote = true};
    // Removes the quote and the working sells, so that the trade sell of 100 differs from the
    // allowed close in its purpose alone.
    const auto no_quote = [](const std::string& symbol) {
        RiskPicture picture = picture_of(symbol);
        picture.quote.reset();
        picture.working_sell = 0;
        return picture;
    };
    constexpr auto Close = OrderPurpose::Close;
    // A close of 100 takes the long exactly to zero and skips these rules. At 101 it would go 1
    // short, and a buy of 1 adds to the long, so both are judged like a trade despite their
    // purpose.
    expect_verdicts(
        {
            {"market close of the whole long", tight, {"AAPL", Sell, Market, 100}, nullptr,
             Close},
            {"limit close of half of it", tight, {"AAPL", Sell, Limit, 50, 1.0}, nullptr, Close},
            {"the same sell as a trade", tight, {"AAPL", Sell, Market, 100},
             "Blocked: no quote for AAPL (quote required)"},
            {"a close beyond the position is new risk", tight, {"AAPL", Sell, Market, 101},
             "Blocked: no quote for AAPL (quote required)", Close},
            {"a close on the wrong side is new risk", tight, {"AAPL", Buy, Market, 1},
             "Blocked: no quote for AAPL (quote required)", Close},
        },
        no_quote);
    // A protective stop covering the long is not counted against the way out.
    const auto protected_long = [&](const std::string& symbol) {
        RiskPicture picture = no_quote(symbol);
        // For a close the working sells are left out, so 100 fits the 100 held. For a trade they
        // count, 100 + 100 = 200, and the sell no longer reduces. That row sets only the loss
        // limit, since a required quote would block it first and hide the rule under test.
        picture.working_sell = 100;
        return picture;
    };
    expect_verdicts({{"close beside a protective stop", tight, {"AAPL", Sell, Market, 100},
                      nullptr, Close},
                     {"a trade sell beside it is new risk at the loss limit", loss_limit(100),
                      {"AAPL", Sell, Market, 100},
                      "Blocked: day P&L -500.00 is at or below -100.00 (daily loss limit)"}},
                    protected_long);
}

TEST(RiskGuard, AnUnknownDayPnlIsNotZero) {
    RiskPicture picture = picture_of("AAPL");
    picture.day_pnl.reset();
    // Read as zero, the missing figure would lie above -1000 and let the buy go. It must block
    // with a text of its own instead.
    EXPECT_EQ(risk_check({"AAPL", Buy, Limit, 1, 189.0}, picture, loss_limit(1000)),
              "Blocked: day P&L of A1 not known yet");
    // The sell of 50 with 20 working stays within the 100 held, so it counts as reducing and the
    // day's figure is not needed.
    EXPECT_EQ(risk_check({"AAPL", Sell, Market, 50}, picture, loss_limit(1000)), std::nullopt)
        << "reducing is never stopped";
    EXPECT_EQ(risk_check({"AAPL", Buy, Limit, 1, 189.0}, picture, {}), std::nullopt)
        << "without a loss limit it does not matter";
}

TEST(RiskGuard, WhileTheAccountsPositionsAreAwaitedNothingGoes) {
    RiskPicture picture = picture_of("AAPL");
    picture.account = "U222";
    picture.blind = "waiting for U222's positions";
    // With no limits set, a sell of 1 against a long of 100 would pass. Both purposes are tried
    // because a reducing close skips the new risk rules but must not skip this check.
    for (const auto purpose : {OrderPurpose::Trade, OrderPurpose::Close}) {
        EXPECT_EQ(risk_check({"AAPL", Sell, Market, 1}, picture, {}, purpose),
                  "Blocked: waiting for U222's positions");
    }
}

TEST(RiskGuard, DayPnlIsTheBrokersDayNetWhereItHasOne) {
    AccountMetrics overnight;  // an old gain in the open P&L hides today's loss
    overnight.day_closed_pl = -200;
    overnight.open_pl = 5000;
    overnight.day_net_pl = -600;
    // The broker's own figure wins. The sum of -200 and 5000 would show a gain of 4800 on a day
    // that lost 600, and it is used only once the net figure is gone.
    EXPECT_EQ(day_pnl(overnight), -600);
    overnight.day_net_pl.reset();
    EXPECT_EQ(day_pnl(overnight), 4800);
    EXPECT_EQ(day_pnl(std::nullopt), std::nullopt);
    EXPECT_EQ(day_pnl(AccountMetrics{}), std::nullopt) << "figures without a P&L";

    AccountState state(AccountState::TraceSink{});
    AccountInfo account;
    account.id = "A1";
    // Makes A1 the current account, which must come before its figures: loss_limit_reached wants
    // metrics that arrived for the account while it was current.
    state.apply(event::Accounts{{account}, account});
    overnight.day_net_pl = -600;
    state.apply(event::AccountMetrics{"A1", overnight});
    // A loss of 600 meets a limit of 600 exactly and counts as reached, while 600.5 is not reached
    // yet.
    EXPECT_TRUE(loss_limit_reached(state, loss_limit(600)));
    EXPECT_FALSE(loss_limit_reached(state, loss_limit(600.5)));
    EXPECT_FALSE(loss_limit_reached(state, {}));
    state.metrics.reset();
    // A limit of 0 would be reached by a P&L of zero, so false here shows that missing figures are
    // not read as zero.
    EXPECT_FALSE(loss_limit_reached(state, loss_limit(0)));

    // Back to an account seen hours ago: its cached figures say nothing of now.
    AccountInfo other;
    other.id = "A2";
    state.apply(event::Accounts{{account, other}, account});
    state.apply(event::AccountMetrics{"A1", overnight});
    // Going to A2 and back brings the old figures of A1 into view again, but not as fresh ones.
    // The same loss of 600 therefore does not count until a new metrics event for A1 arrives.
    state.apply(event::AccountSwitched{"A2"});
    state.apply(event::AccountSwitched{"A1"});
    ASSERT_TRUE(state.metrics) << "the cache is shown";
    EXPECT_FALSE(loss_limit_reached(state, loss_limit(600)));
    state.apply(event::AccountMetrics{"A1", overnight});
    EXPECT_TRUE(loss_limit_reached(state, loss_limit(600)));
}

}  // namespace
}  // namespace velquor::app

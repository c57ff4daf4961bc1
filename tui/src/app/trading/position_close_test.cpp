#include "app/trading/position_close.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "filling_broker.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::KeyModifiers;
using std::chrono::milliseconds;

// An IBKR-like broker: market orders fill at once, positions follow only when the test
// publishes them (the poller's round). A1 holds AAPL 100, A2 holds MSFT 10.
class TradingPathTest : public AppFixture {
protected:
    TradingPathTest() {
        auto [sender, receiver] = make_channel<BrokerEvent>();
        market = std::make_shared<FillingBroker>(std::move(sender));
        app->broker = market;
        app->events_rx = std::move(receiver);
        app->services.now = [this] { return now; };
        app->services.debug_log_open = [] { return false; };
        app->state.apply(event::Accounts{{account("A1"), account("A2")}, account("A1")});
        app->config.hotkeys = {{std::nullopt, std::nullopt, "Shift+F", "flatten"},
                               {std::nullopt, std::nullopt, "Shift+K", "cancel_all"},
                               {50.0, std::nullopt, "Shift+B", "limit_buy"},
                               {std::nullopt, std::nullopt, "Shift+X", "close_position"},
                               {std::nullopt, std::nullopt, "Shift+C", "close_half"}};
        market->holdings["A1"]["AAPL"] = 100;
        market->holdings["A2"]["MSFT"] = 10;
        market->publish_positions();
        app->state.apply(event::PriceUpdate{quote("AAPL", 189.46, 189.48)});
        app->positions_view.selected = 0;  // AAPL is the active symbol
        pass();
    }

    void hotkey(char32_t c) { press(ch(c, KeyModifiers::Shift)); }

    void flatten() {
        hotkey(U'F');
        hotkey(U'F');
        pass();
    }

    double position(const std::string& symbol) {
        return snapshot_quantity(app->state.positions, symbol);
    }

    std::shared_ptr<FillingBroker> market;
    std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
};

TEST_F(TradingPathTest, ARepeatedFlattenNeverReversesThePosition) {
    flatten();
    ASSERT_EQ(market->placed.size(), 1u);
    EXPECT_EQ(market->placed[0].side, "SELL");
    EXPECT_EQ(app->status, "Flatten: 1 closing, 0 cancelling");
    ASSERT_EQ(position("AAPL"), 100) << "the fill has not reached the positions yet";

    for (int second = 1; second <= 5; ++second) {
        now += milliseconds(1000);
        flatten();
        EXPECT_EQ(app->status, "Flatten: 0 closing, 0 cancelling, 1 skipped (AAPL still closing)");
    }
    EXPECT_EQ(market->placed.size(), 1u);
    EXPECT_EQ(market->holdings["A1"]["AAPL"], 0);

    market->publish_positions();
    pass();
    hotkey(U'F');
    EXPECT_EQ(app->status, "Nothing to flatten");
}

TEST_F(TradingPathTest, EveryKindOfCloseHoldsWhileAnotherIsInFlight) {
    app->config.risk = RiskLimits{};
    market->abilities.closes_positions = true;
    hotkey(U'X');
    pass();
    EXPECT_EQ(app->status, "Closing AAPL");
    ASSERT_EQ(market->placed.size(), 1u);

    hotkey(U'X');
    EXPECT_EQ(app->status, "Close of AAPL skipped: a close is still in flight");
    press(ch(U'x'));  // x on the selected position
    EXPECT_EQ(app->status, "Close of AAPL skipped: a close is still in flight");
    hotkey(U'C');
    EXPECT_EQ(app->status, "Close of AAPL skipped: a close is still in flight");
    EXPECT_EQ(market->placed.size(), 1u);
}

TEST_F(TradingPathTest, ABrokerThatClosesByMarketOrderTakesXAndTheCloseHotkeyThatWay) {
    app->config.risk = RiskLimits{};
    market->abilities.market_order_closes = true;
    press(ch(U'x'));  // x on the selected position
    EXPECT_EQ(app->status, "Closing AAPL");
    ASSERT_EQ(market->placed.size(), 1u);
    EXPECT_EQ(market->placed[0].side, "SELL");
    EXPECT_EQ(market->placed[0].quantity, 100);
    EXPECT_EQ(market->placed[0].order_type, "MARKET");
    EXPECT_TRUE(std::ranges::none_of(
        market->calls, [](const std::string& call) { return call.starts_with("close_position"); }))
        << "the broker's own close is never asked";

    market->publish_positions();
    pass();
    market->holdings["A1"]["MSFT"] = -30;
    market->publish_positions();
    app->state.apply(event::PriceUpdate{quote("MSFT", 400.0, 400.1)});
    pass();
    app->positions_view.selected = 0;  // MSFT, now the only position
    pass();
    hotkey(U'X');
    EXPECT_EQ(app->status, "Closing MSFT");
    ASSERT_EQ(market->placed.size(), 2u);
    EXPECT_EQ(market->placed[1].side, "BUY");
    EXPECT_EQ(market->placed[1].quantity, 30);
}

TEST_F(TradingPathTest, AFillNotYetInThePositionsHoldsACloseToo) {
    market->fill_limit_orders = true;
    hotkey(U'B');  // buys 50 at the ask; filled, the positions still say 100
    pass();
    ASSERT_EQ(market->placed.size(), 1u);
    flatten();
    EXPECT_EQ(app->status, "Flatten: 0 closing, 0 cancelling, 1 skipped (AAPL still closing)");
    EXPECT_EQ(market->placed.size(), 1u);

    market->publish_positions();
    pass();
    flatten();
    ASSERT_EQ(market->placed.size(), 2u);
    EXPECT_EQ(market->placed[1].quantity, 150);
}

TEST_F(TradingPathTest, ACloseTheBrokerNeverShowedStopsHoldingAfterAWhile) {
    market->abilities.closes_positions = true;
    market->close_result = std::string("ok");
    // A close the broker accepted but never carried out: no order, no fill.
    Position held = app->state.positions.front();
    market->holdings["A1"]["AAPL"] = 0;  // its own close finds nothing and fails
    ASSERT_TRUE(std::holds_alternative<Result<std::string>>(
        close_position(*app, held, CloseSize::Whole)));
    market->holdings["A1"]["AAPL"] = 100;
    app->position_tracker.note_close_sent("AAPL", 100, now);
    now += PositionTracker::kUnseenCloseLimit - milliseconds(1);
    EXPECT_TRUE(std::holds_alternative<CloseHeld>(close_position(*app, held, CloseSize::Whole)));
    now += milliseconds(1);
    EXPECT_TRUE(std::holds_alternative<Result<std::string>>(
        close_position(*app, held, CloseSize::Whole)));
}

TEST_F(TradingPathTest, TheGuardCountsFillsTheLaggingPositionsDoNotShow) {
    market->fill_limit_orders = true;
    app->config.risk = RiskLimits{.max_position_quantity = 150};
    hotkey(U'B');
    pass();
    ASSERT_EQ(market->placed.size(), 1u);
    hotkey(U'B');
    EXPECT_EQ(app->status, "Blocked: position 200 after fill exceeds 150 (max position quantity)");
    EXPECT_EQ(market->placed.size(), 1u);

    // Once the positions show the fill, it is counted once, not twice.
    market->publish_positions();
    pass();
    hotkey(U'B');
    EXPECT_EQ(app->status, "Blocked: position 200 after fill exceeds 150 (max position quantity)");
}

TEST_F(TradingPathTest, FlattenClosesThroughRulesMeantForNewRisk) {
    app->config.risk = RiskLimits{.max_order_quantity = 10,
                                  .max_position_quantity = 50,
                                  .require_quote = true};
    app->state.quotes.clear();
    Order sell = working_order("w1", "AAPL", "t0");
    sell.side = "SELL";
    sell.account = "A1";
    sell.quantity = 60;
    merge_orders(app->seen_orders, {sell}, now);
    flatten();
    EXPECT_EQ(app->status, "Flatten: 1 closing, 1 cancelling");
    ASSERT_EQ(market->placed.size(), 1u);
    EXPECT_EQ(market->placed[0].quantity, 100);
}

TEST_F(TradingPathTest, AfterASwitchEveryDecisionUsesTheNewAccount) {
    Order a1 = working_order("o-a1", "AAPL", "t1");
    a1.account = "A1";
    Order a2 = working_order("o-a2", "MSFT", "t2");
    a2.account = "A2";
    merge_orders(app->seen_orders, {a1, a2}, now);
    hotkey(U'K');
    hotkey(U'K');
    EXPECT_EQ(app->status, "Cancel all: 1 cancelling") << "only the current account's order";

    market->calls.clear();
    press({ch(U'a'), key(term::Key::Down), key(term::Key::Enter)});
    EXPECT_EQ(app->status, "Switching to A2");
    EXPECT_EQ(app->state.current_account_id(), "A2");
    ASSERT_EQ(app->state.positions.size(), 1u);
    EXPECT_EQ(app->state.positions[0].symbol, "MSFT");

    flatten();
    ASSERT_EQ(market->placed.size(), 1u);
    EXPECT_EQ(market->placed[0].symbol, "MSFT");
    EXPECT_EQ(market->placed[0].side, "SELL");
    EXPECT_EQ(market->holdings["A1"]["AAPL"], 100);
}

TEST_F(TradingPathTest, UntilTheNewAccountsPositionsArriveTheGuardWaits) {
    app->config.risk = RiskLimits{};
    market->fetch_fails = true;
    press({ch(U'a'), key(term::Key::Down), key(term::Key::Enter)});
    hotkey(U'B');
    EXPECT_EQ(app->status, "Blocked: waiting for A2's positions");
    EXPECT_TRUE(market->placed.empty());

    market->publish_positions();
    app->state.apply(event::PriceUpdate{quote("MSFT", 410.0, 410.02)});
    pass();  // MSFT, A2's position, is now the active symbol
    hotkey(U'B');
    EXPECT_EQ(market->placed.size(), 1u) << app->status;
}

TEST_F(TradingPathTest, APanicQuestionDiesWithAnyOtherKeyOrASwitch) {
    hotkey(U'F');
    ASSERT_TRUE(app->panic_pending);
    press({ch(U'a'), key(term::Key::Esc)});
    EXPECT_EQ(app->panic_pending, std::nullopt);
    hotkey(U'F');
    EXPECT_TRUE(market->placed.empty()) << "asked again instead of acting";

    hotkey(U'F');  // confirmed: the question went with the action
    EXPECT_EQ(market->placed.size(), 1u);

    Order resting = working_order("w1", "AAPL", "t0");
    resting.account = "A1";
    merge_orders(app->seen_orders, {resting}, now);
    hotkey(U'K');
    ASSERT_TRUE(app->panic_pending);
    press(ch(U'j'));
    EXPECT_EQ(app->status, "Cancel all not confirmed");
    EXPECT_EQ(app->panic_pending, std::nullopt);
    hotkey(U'K');
    EXPECT_TRUE(market->calls.end() ==
                std::find(market->calls.begin(), market->calls.end(), "cancel_order A1 w1"))
        << "asked again instead of cancelling";

    // A switch reported by the stream between the two presses.
    hotkey(U'F');
    app->state.apply(event::AccountSwitched{"A2"});
    hotkey(U'F');
    EXPECT_EQ(market->placed.size(), 1u);
}

TEST_F(TradingPathTest, WithoutADebugLogTheStatusLineNamesTheFirstError) {
    market->abilities.closes_positions = true;
    market->holdings["A1"]["AAPL"] = 0;  // the broker's close finds nothing
    flatten();
    EXPECT_EQ(app->status,
              "Flatten: 0 closing, 0 cancelling, 1 error: panic close of AAPL failed: HTTP error: "
              "no position to close");

    app->services.debug_log_open = [] { return true; };
    now += milliseconds(5000);
    flatten();
    EXPECT_EQ(app->status, "Flatten: 0 closing, 0 cancelling, 1 error (see debug log)");
}

}  // namespace
}  // namespace velquor::app

/*
 * Plays key presses into the app against a FillingBroker and checks what is placed, what is
 * cancelled and what the status line says. Broker events go through a channel and take effect when
 * a pass() drains them, while changed holdings reach the app's positions by publish_positions() or
 * by the fetch an account switch makes. The tests use that gap to hold an order between sent,
 * filled and shown, and check that the app neither sells twice nor trusts positions that are
 * behind. The app's clock is the fixture's `now`, which moves when a test adds to it.
 */
#include "app/trading/position_close.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "filling_broker.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::KeyModifiers;
using std::chrono::milliseconds;

// An IBKR-like broker: market orders fill at once, limit orders rest, positions follow only
// when the test publishes them (the poller's round). A1 holds AAPL 100, A2 holds MSFT 10.
class TradingPathTest : public AppFixture {
protected:
    TradingPathTest() {
        auto [sender, receiver] = make_channel<BrokerEvent>();
        market = std::make_shared<FillingBroker>(std::move(sender));
        app->broker = market;
        app->events_rx = std::move(receiver);
        // The lambda reads the fixture's member at each call, so `now += ...` in a test moves the
        // app's clock with no further call.
        app->services.now = [this] { return now; };
        // With no debug log open the status line must carry the first error's text itself; the
        // last test compares both settings.
        app->services.debug_log_open = [] { return false; };
        app->stream_heard = now;
        app->state.apply(event::Accounts{{account("A1"), account("A2")}, account("A1")});
        // Marks the open orders of A1 as known. While an account's orders are still awaited the
        // guard blocks its orders, which would stop the tests before they reach their subject.
        app->state.ledger.on_open_orders_fetched();
        // The 50.0 is the quantity of the limit buy. flatten and cancel_all ask first and act on a
        // second press; the other three act on the first.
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

    // The first press asks, the second confirms. The closing pass() matters when something must be
    // cancelled: the close goes out only after the news of the cancel has been drained.
    void flatten() {
        hotkey(U'F');
        hotkey(U'F');
        pass();
    }

    // The stream said something (a quote): orders it has not shown by then may count as
    // refused.
    void heard() {
        // The event is applied straight to the state and not sent through the channel, so
        // stream_heard has to be set by hand. The prices repeat the fixture's, so the quote itself
        // changes nothing.
        app->state.apply(event::PriceUpdate{quote("AAPL", 189.46, 189.48)});
        app->stream_heard = now;
        pass();
    }

    // The broker's working orders of A1, by id.
    std::vector<std::string> working_at_broker() const {
        // Reads the broker's own book and not the app's ledger, so it shows what really rests even
        // when the app has not drained the news yet.
        std::vector<std::string> ids;
        for (const auto& [id, order] : market->orders) {
            if (order.status == "WORKING" && order.account == "A1") {
                ids.push_back(id);
            }
        }
        return ids;
    }

    std::shared_ptr<FillingBroker> market;
    std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
};

TEST_F(TradingPathTest, AFlattenIsNeverSentTwiceForOnePosition) {
    hotkey(U'F');
    hotkey(U'F');  // its fill is on the stream, not yet drained
    ASSERT_EQ(market->placed.size(), 1u);
    EXPECT_EQ(market->placed[0].side, "SELL");
    EXPECT_EQ(app->status, "Flatten: 1 closing, 0 cancelling");

    // Nothing has been drained since the first flatten, so the app's own record of the close it
    // sent is all that can hold this one back.
    hotkey(U'F');
    hotkey(U'F');
    EXPECT_EQ(app->status, "Flatten: 0 closing, 0 cancelling, 1 skipped (AAPL still closing)");

    pass();  // the fill arrives; the positions still say 100
    flatten();
    EXPECT_EQ(app->status, "Flatten: 0 closing, 0 cancelling, 1 skipped (AAPL still closing)")
        << "the fill counts: nothing more is sent while the table catches up";
    market->publish_positions();
    pass();
    // One press is enough here: with nothing to close or cancel, the key answers at once instead
    // of asking for a second press.
    hotkey(U'F');
    EXPECT_EQ(app->status, "Nothing to flatten");
    EXPECT_EQ(market->placed.size(), 1u);
    EXPECT_EQ(market->holdings["A1"]["AAPL"], 0);
}

TEST_F(TradingPathTest, EveryKindOfCloseHoldsWhileAnotherIsInFlight) {
    // Empty limits block nothing, so a skipped close in this test can come only from the close
    // already in flight.
    app->config.risk = RiskLimits{};
    market->abilities.closes_positions = true;
    hotkey(U'X');
    EXPECT_EQ(app->status, "Closing AAPL");
    ASSERT_EQ(market->placed.size(), 1u);

    // The close hotkey, x on the selected row and the half close are three ways to the same
    // position. Each must see the first close, whichever of them sent it, so the count of placed
    // orders stays at 1.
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
    // A short turns the close around: the side becomes BUY and the quantity is the size without
    // its sign, so -30 gives a buy of 30.
    market->holdings["A1"]["MSFT"] = -30;
    market->publish_positions();
    app->state.apply(event::PriceUpdate{quote("MSFT", 400.0, 400.1)});
    pass();
    app->positions_view.selected = 0;  // MSFT, now the only position
    // The active symbol follows the selected row, so this pass makes MSFT the symbol that the
    // close hotkey acts on.
    pass();
    hotkey(U'X');
    EXPECT_EQ(app->status, "Closing MSFT");
    ASSERT_EQ(market->placed.size(), 2u);
    EXPECT_EQ(market->placed[1].side, "BUY");
    EXPECT_EQ(market->placed[1].quantity, 30);
}

// A half close rests; the whole close then replaces it and flatten ends flat, instead of
// holding back for as long as the half close rests.
TEST_F(TradingPathTest, AWholeCloseOrFlattenReplacesARestingHalfClose) {
    market->abilities.market_order_closes = true;
    for (const bool by_flatten : {false, true}) {
        SCOPED_TRACE(by_flatten ? "flatten" : "close hotkey");
        // The first round ends flat, so the second needs its 100 shares back, and the app must see
        // them before the half close is sized. Clearing `placed` lets the counts below start from
        // zero in both rounds.
        market->holdings["A1"]["AAPL"] = 100;
        market->publish_positions();
        pass();
        market->placed.clear();
        hotkey(U'C');
        ASSERT_EQ(market->placed.size(), 1u);
        EXPECT_EQ(market->placed[0].order_type, "LIMIT");
        EXPECT_EQ(market->placed[0].quantity, 50);
        pass();  // it rests

        if (by_flatten) {
            flatten();
            EXPECT_EQ(app->status, "Flatten: 1 closing, 1 cancelling");
        } else {
            // The status already says closing, but first only the cancel of the half close goes
            // out. The pass drains the news of it, and then the market order follows for all 100,
            // since the 50 no longer rest.
            hotkey(U'X');
            EXPECT_EQ(app->status, "Closing AAPL");
            pass();
        }
        ASSERT_EQ(market->placed.size(), 2u) << "the close follows the cancel's news";
        EXPECT_EQ(market->placed[1].order_type, "MARKET");
        EXPECT_EQ(market->placed[1].quantity, 100);
        EXPECT_EQ(market->holdings["A1"]["AAPL"], 0);
        EXPECT_TRUE(working_at_broker().empty());
    }
}

TEST_F(TradingPathTest, ACloseStaysInFlightUntilItsOrderFinishesNotUntilThePositionMoves) {
    market->abilities.market_order_closes = true;
    market->market_fill = 40;  // 40 fill, 60 rest
    hotkey(U'X');
    pass();
    // The position has moved from 100 to 60, but the other 60 of the close still work. A second
    // close of 60 beside them would end 60 short, so a changed position must not release the hold.
    market->publish_positions();  // the positions show 60
    pass();
    hotkey(U'X');
    EXPECT_EQ(app->status, "Close of AAPL skipped: a close is still in flight");
    EXPECT_EQ(market->placed.size(), 1u);

    // The rest fills but the positions are not published again. The app must work out 60 shown
    // minus 60 filled, which is 0, to find that no position is left.
    market->fill(working_at_broker().front(), 60);
    pass();
    hotkey(U'X');
    EXPECT_EQ(app->status, "No open position in AAPL");
    EXPECT_EQ(market->holdings["A1"]["AAPL"], 0);
}

TEST_F(TradingPathTest, AFillNotYetInThePositionsHoldsACloseAndFlattenWaitsForIt) {
    market->fill_limit_orders = true;
    market->abilities.market_order_closes = true;
    hotkey(U'B');  // buys 50 at the ask; filled, the positions still say 100
    pass();
    // The account holds 150 while the table says 100, so a close sized now would leave 50 behind.
    // The hotkey refuses instead of guessing the size.
    hotkey(U'X');
    EXPECT_EQ(app->status, "Close of AAPL skipped: a fill has not reached the positions yet");

    // Flatten takes the request and keeps it: one close is counted, yet the only order placed is
    // still the buy. Once the positions show 150 the held close goes out for that quantity.
    flatten();
    EXPECT_EQ(app->status, "Flatten: 1 closing, 0 cancelling");
    EXPECT_EQ(market->placed.size(), 1u);

    market->publish_positions();
    pass();
    ASSERT_EQ(market->placed.size(), 2u);
    EXPECT_EQ(market->placed[1].quantity, 150);
}

TEST_F(TradingPathTest, FlattenClosesAPositionThatExistsOnlyAsFills) {
    market->fill_limit_orders = true;
    market->holdings["A1"].clear();
    market->publish_positions();
    pass();
    market->placed.clear();
    hotkey(U'B');  // 50 bought; no position shown yet
    pass();
    // The question already counts one position although the table shows none, because the 50
    // bought are known from the fill alone.
    hotkey(U'F');
    EXPECT_EQ(app->status, "Press Shift+F again within 3 s to flatten 1 positions and cancel 0 "
                           "orders");
    hotkey(U'F');
    EXPECT_EQ(app->status, "Flatten: 1 closing, 0 cancelling");
    // The held close goes out once the positions show the 50. placed[0] is the buy, so the close
    // is placed[1].
    market->publish_positions();
    pass();
    ASSERT_EQ(market->placed.size(), 2u);
    EXPECT_EQ(market->placed[1].side, "SELL");
    EXPECT_EQ(market->placed[1].quantity, 50);
}

TEST_F(TradingPathTest, ACloseTheBrokerNeverShowedCountsAsRefusedOnceTheStreamMovesOn) {
    market->abilities.closes_positions = true;
    // Written into the ledger without asking the broker, so no order for it can ever show on the
    // stream.
    app->state.ledger.note_broker_close("AAPL", now);  // accepted, then nothing ever came
    // Ten times the limit goes by, but stream_heard stands still. Time alone must not release the
    // close, since a silent stream gives no sign of whether the order exists.
    now += AccountLedger::kUnseenLimit * 10;
    pass();
    hotkey(U'X');
    EXPECT_EQ(app->status, "Close of AAPL skipped: a close is still in flight")
        << "a silent or slow server refuses nothing";

    // Now the stream has spoken after the limit and still shows no such order, so the close counts
    // as refused and a new one may go.
    heard();
    hotkey(U'X');
    EXPECT_EQ(app->status, "Closing AAPL");
}

TEST_F(TradingPathTest, WhileTheStreamIsNotLiveNothingIsClosedOrForgotten) {
    market->abilities.market_order_closes = true;
    hotkey(U'C');  // rests, and shows
    pass();
    ASSERT_EQ(market->placed.size(), 1u);
    app->stream_ended = "server closed the stream";
    // Fifteen seconds pass in three rounds and the answer stays the same: old positions do not
    // become usable by waiting. Only the first round has a cancel to send, for the resting half
    // close; later rounds find nothing left to do and say that they cannot flatten.
    for (int i = 0; i < 3; ++i) {
        now += std::chrono::seconds(5);
        pass();
        hotkey(U'C');
        EXPECT_EQ(app->status,
                  "Close of AAPL skipped: positions of A1 not known (stream ended)");
        hotkey(U'F');
        hotkey(U'F');
        // Cancels still go out; closes sized from positions nobody can see do not.
        EXPECT_EQ(app->status,
                  i == 0 ? "Flatten: 0 closing, 1 cancelling, no closes: positions of A1 not "
                           "known (stream ended)"
                         : "Cannot flatten: positions of A1 not known (stream ended)");
    }
    EXPECT_EQ(market->placed.size(), 1u);
}

TEST_F(TradingPathTest, TheGuardCountsFillsTheLaggingPositionsDoNotShow) {
    market->fill_limit_orders = true;
    // The first buy ends exactly at the limit, 100 + 50 = 150, and goes. The second counts 100
    // shown, 50 filled and 50 new, which is 200.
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
    // The table now says 150, so the sum is 150 + 50 = 200 again. If the fill were still added on
    // top, the text would say 250.
    hotkey(U'B');
    EXPECT_EQ(app->status, "Blocked: position 200 after fill exceeds 150 (max position quantity)");
}

TEST_F(TradingPathTest, TheGuardCountsAnOrderSentButNotYetShown) {
    // The first buy makes 150, under 160. The second must add the 50 just sent, although the
    // stream has not shown that order yet: 100 + 50 + 50 = 200.
    app->config.risk = RiskLimits{.max_position_quantity = 160};
    hotkey(U'B');  // rests: working 50, not yet drained
    ASSERT_EQ(market->placed.size(), 1u);
    hotkey(U'B');
    EXPECT_EQ(app->status, "Blocked: position 200 after fill exceeds 160 (max position quantity)");
}

// Long 100 with a protective stop: the way out stays open. The close replaces the stop, so
// it is judged as the close it is, not as new risk; a half close is sized around it.
TEST_F(TradingPathTest, AProtectiveStopNeitherBlocksTheCloseNorIsLeftBehind) {
    market->abilities.market_order_closes = true;
    // The closes below are for 30 and 100, far over an order quantity of 10, so they pass only if
    // they are judged as closes that reduce the position.
    app->config.risk = RiskLimits{.max_order_quantity = 10,
                                  .daily_loss_limit = 100,
                                  .require_quote = true};
    app->state.quotes.clear();
    const std::string stop = market->rest("A1", "AAPL", "SELL", "STOP", 70);
    market->publish(stop);
    pass();

    hotkey(U'C');
    ASSERT_EQ(market->placed.size(), 0u) << "no quote, no price for a half close";
    app->state.apply(event::PriceUpdate{quote("AAPL", 189.46, 189.48)});
    // Half of 100 would be 50, but the stop of 70 leaves only 30 uncovered, so 30 are sold.
    // Together the two exits cover the 100 and no more.
    hotkey(U'C');
    ASSERT_EQ(market->placed.size(), 1u) << app->status;
    EXPECT_EQ(market->placed[0].quantity, 30) << "70 of 100 are covered by the stop";
    EXPECT_EQ(app->status, "Close ½ AAPL ×30 @ 189.46 → Order 2 submitted (70 already covered by "
                           "working orders)");
    pass();

    // The whole close cancels both working exits, the stop of 70 and the half close of 30, before
    // it sells 100. If either stayed, its later fill would go past zero.
    hotkey(U'X');
    EXPECT_EQ(app->status, "Closing AAPL");
    pass();
    ASSERT_EQ(market->placed.size(), 2u);
    EXPECT_EQ(market->placed[1].order_type, "MARKET");
    EXPECT_EQ(market->placed[1].quantity, 100);
    EXPECT_TRUE(working_at_broker().empty()) << "the stop would open a short later";
    EXPECT_EQ(market->holdings["A1"]["AAPL"], 0);
}

TEST_F(TradingPathTest, AHalfCloseWhoseExitsCoverThePositionIsSkipped) {
    // The stop covers all 100, so 100 - 100 leaves nothing for a half close to sell, and the key
    // must say so instead of placing an order.
    const std::string stop = market->rest("A1", "AAPL", "SELL", "STOP", 100);
    market->publish(stop);
    pass();
    hotkey(U'C');
    EXPECT_EQ(app->status, "Close of AAPL skipped: working orders already cover the position");
    EXPECT_TRUE(market->placed.empty());
}

TEST_F(TradingPathTest, AfterASwitchEveryDecisionUsesTheNewAccount) {
    const std::string a1 = market->rest("A1", "AAPL", "BUY", "LIMIT", 10);
    // This stop rests at the broker but is not published, so the app can learn of it only from
    // what it fetches at the switch.
    const std::string a2 = market->rest("A2", "MSFT", "SELL", "STOP", 10);
    market->publish(a1);
    pass();
    hotkey(U'K');
    hotkey(U'K');
    EXPECT_EQ(app->status, "Cancel all: 1 cancelling") << "only the current account's order";

    market->calls.clear();
    press({ch(U'a'), key(term::Key::Down), key(term::Key::Enter)});
    EXPECT_EQ(app->status, "Switching to A2");
    EXPECT_EQ(app->state.current_account_id(), "A2");
    // No publish_positions() came before this, so the row for MSFT shows that the switch fetched
    // the positions of A2 by itself.
    ASSERT_EQ(app->state.positions.size(), 1u);
    EXPECT_EQ(app->state.positions[0].symbol, "MSFT");

    // A2's resting stop came with the switch: flatten cancels it before it closes, so the
    // stop cannot open a short later.
    flatten();
    EXPECT_EQ(app->status, "Flatten: 1 closing, 1 cancelling");
    EXPECT_EQ(market->orders.at(a2).status, "CANCELLED");
    ASSERT_EQ(market->placed.size(), 1u);
    EXPECT_EQ(market->placed[0].symbol, "MSFT");
    EXPECT_EQ(market->placed[0].side, "SELL");
    EXPECT_EQ(market->holdings["A1"]["AAPL"], 100);
    EXPECT_EQ(market->holdings["A2"]["MSFT"], 0);
}

TEST_F(TradingPathTest, UntilTheNewAccountsListsArriveTheGuardAndThePanicKeysWait) {
    app->config.risk = RiskLimits{};
    // The positions request made by the switch will fail. The app must then hold orders back and
    // name the reason, and not take the missing list for an empty account.
    market->fetch_fails = true;
    press({ch(U'a'), key(term::Key::Down), key(term::Key::Enter)});
    hotkey(U'B');
    EXPECT_EQ(app->status,
              "Blocked: waiting for A2's positions (the positions request failed)");
    hotkey(U'F');
    EXPECT_EQ(app->status,
              "Cannot flatten: waiting for A2's positions (the positions request failed)");
    EXPECT_TRUE(market->placed.empty());

    market->publish_positions();
    app->state.apply(event::PriceUpdate{quote("MSFT", 410.0, 410.02)});
    pass();  // MSFT, A2's position, is now the active symbol
    hotkey(U'B');
    EXPECT_EQ(market->placed.size(), 1u) << app->status;

    // The other half of the rule: the positions arrive this time but the open orders do not, and
    // that alone is enough to block an order.
    market->fetch_fails = false;
    market->open_orders_fail = true;
    press({ch(U'a'), key(term::Key::Up), key(term::Key::Enter)});
    hotkey(U'B');
    EXPECT_EQ(app->status, "Blocked: waiting for A1's orders (the open orders request failed)");
    EXPECT_EQ(market->placed.size(), 1u);
}

TEST_F(TradingPathTest, AFailedPositionsPollLeavesThePositionsUnknownNotFlat) {
    app->config.risk = RiskLimits{};
    market->abilities.market_order_closes = true;
    // Were the failed poll read as a flat account, the buy would be judged from zero and the close
    // would find no position. Both must wait and give the reason instead.
    app->state.apply(event::PositionsUnknown{"A1", "the positions request failed"});
    hotkey(U'B');
    EXPECT_EQ(app->status,
              "Blocked: waiting for A1's positions (the positions request failed)");
    hotkey(U'X');
    EXPECT_EQ(app->status,
              "Close of AAPL skipped: waiting for A1's positions (the positions request failed)");
    EXPECT_TRUE(market->placed.empty());
}

TEST_F(TradingPathTest, APanicQuestionDiesWithAnyOtherKeyOrASwitch) {
    hotkey(U'F');
    ASSERT_TRUE(app->panic_pending);
    // Opening the account list and leaving it with Esc switches nothing, yet it must drop the
    // pending question, so that the next Shift+F asks afresh.
    press({ch(U'a'), key(term::Key::Esc)});
    EXPECT_EQ(app->panic_pending, std::nullopt);
    hotkey(U'F');
    EXPECT_TRUE(market->placed.empty()) << "asked again instead of acting";

    hotkey(U'F');  // confirmed: the question went with the action
    EXPECT_EQ(market->placed.size(), 1u);

    const std::string resting = market->rest("A1", "AAPL", "BUY", "LIMIT", 10);
    market->publish(resting);
    pass();
    hotkey(U'K');
    ASSERT_TRUE(app->panic_pending);
    press(ch(U'j'));
    EXPECT_EQ(app->status, "Cancel all not confirmed");
    EXPECT_EQ(app->panic_pending, std::nullopt);
    hotkey(U'K');
    EXPECT_TRUE(market->calls.end() == std::find(market->calls.begin(), market->calls.end(),
                                                 "cancel_order A1 " + resting))
        << "asked again instead of cancelling";

    // A switch reported by the stream between the two presses.
    hotkey(U'F');
    // The second press now meets A2 as the current account. Taken as a confirmation it would
    // flatten an account the question was not about, so the count stays at the 1 order placed
    // earlier.
    app->state.apply(event::AccountSwitched{"A2"});
    hotkey(U'F');
    EXPECT_EQ(market->placed.size(), 1u);
}

TEST_F(TradingPathTest, WithoutADebugLogTheStatusLineNamesTheFirstError) {
    market->abilities.closes_positions = true;
    // Changed at the broker without publishing, so the app still sees 100 and asks for a close
    // that must fail.
    market->holdings["A1"]["AAPL"] = 0;  // the broker's close finds nothing
    flatten();
    EXPECT_EQ(app->status,
              "Flatten: 0 closing, 0 cancelling, 1 error: panic close of AAPL failed: HTTP error: "
              "no position to close");

    app->services.debug_log_open = [] { return true; };
    now += milliseconds(5000);
    // This gives an error again and not "still closing": a close that the broker rejected does not
    // stay in flight and block the next attempt.
    flatten();
    EXPECT_EQ(app->status, "Flatten: 0 closing, 0 cancelling, 1 error (see debug log)");
}

}  // namespace
}  // namespace velquor::app

/*
 * Drives the panic keys through the app with a fake broker and checks the calls it received along
 * with the status line. Most tests press a key twice, let the broker's news of the cancels arrive,
 * and then look at what the next pass sent. The two steps matter because a close waits until the
 * orders it replaces are finished, so right after the second press only cancels are on record.
 */
#include "app/trading/panic_keys.hpp"
#include "app/trading/position_close.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using Calls = std::vector<std::string>;
using std::chrono::milliseconds;

// Two open positions (and a flat one), two working orders and a finished one; "Shift+F"
// flattens and "Shift+K" cancels all. The clock only moves when a test moves it.
class PanicKeysTest : public AppFixture {
protected:
    PanicKeysTest() {
        connect_fake();
        // The app reads the fixture's clock, so the confirmation window and the close deadline can
        // be hit to the millisecond.
        app->services.now = [this] { return now; };
        app->config.hotkeys = {{std::nullopt, std::nullopt, "Shift+F", "flatten"},
                               {std::nullopt, std::nullopt, "Shift+K", "cancel_all"}};
        // A long, a short and a flat position: closing needs a sell for AAPL and a buy for MSFT,
        // and TSLA must not be counted.
        app->state.apply(event::Positions{"A1",
                                          {position("AAPL", 100, "P-AAPL"),
                                           position("MSFT", -50, "P-MSFT"),
                                           position("TSLA", 0, "P-TSLA")}});
        // The filled o3 must never show up among the cancels.
        deliver_orders({working_order("o1", "AAPL", "t1"), working_order("o2", "MSFT", "t2"),
                        working_order("o3", "AAPL", "t3", "FILLED")});
    }

    void flatten() { press(ch(U'F', term::KeyModifiers::Shift)); }
    void cancel_all() { press(ch(U'K', term::KeyModifiers::Shift)); }

    // The broker's news that the two working orders are cancelled, and the pass that takes it.
    void cancels_arrive() {
        // Same order ids as in the constructor with a new status, so this updates the known
        // orders. The pass is what lets the pending closes go out.
        deliver_orders({working_order("o1", "AAPL", "t1", "CANCELED"),
                        working_order("o2", "MSFT", "t2", "CANCELED")});
        pass();
    }

    // An arbitrary fixed start; the tests depend only on the steps added to it.
    std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
};

TEST_F(PanicKeysTest, FirstPressAsksAndOnlyASecondPressWithinThreeSecondsActs) {
    flatten();
    EXPECT_EQ(app->status,
              "Press Shift+F again within 3 s to flatten 2 positions and cancel 2 orders");
    EXPECT_TRUE(broker->calls.empty());

    // Exactly on the limit, which still counts as in time.
    now += milliseconds(3000);
    flatten();
    EXPECT_EQ(broker->calls, (Calls{"cancel_order A1 o1", "cancel_order A1 o2"}))
        << "cancels first: an order filling after the close would leave a position";
    EXPECT_EQ(app->status, "Flatten: 2 closing, 2 cancelling");
    // Only now are the closes free to go, one for each symbol.
    cancels_arrive();
    EXPECT_EQ(broker->calls, (Calls{"cancel_order A1 o1", "cancel_order A1 o2",
                                    "close_position P-AAPL AAPL", "close_position P-MSFT MSFT"}));

    broker->calls.clear();
    // The broker has sent no new positions, so both are still counted, while the cancelled orders
    // are not.
    flatten();  // a third press starts over
    EXPECT_TRUE(broker->calls.empty());
    EXPECT_EQ(app->status,
              "Press Shift+F again within 3 s to flatten 2 positions and cancel 0 orders");
}

TEST_F(PanicKeysTest, ALateOrDifferentSecondPressAsksAgain) {
    flatten();
    // One millisecond past the limit turns the second press into a new first press.
    now += milliseconds(3001);
    flatten();
    EXPECT_TRUE(broker->calls.empty()) << "too late: asked again";

    cancel_all();  // another panic key replaces the question
    EXPECT_EQ(app->status, "Press Shift+K again within 3 s to cancel 2 orders");
    // This press replaces the cancel question, so the next cancel_all has to ask again and only
    // the one after it acts.
    flatten();
    EXPECT_TRUE(broker->calls.empty());
    cancel_all();
    EXPECT_TRUE(broker->calls.empty()) << "the flatten question replaced the cancel one";
    cancel_all();
    EXPECT_EQ(broker->calls, (Calls{"cancel_order A1 o1", "cancel_order A1 o2"}));
    EXPECT_EQ(app->status, "Cancel all: 2 cancelling");
}

TEST_F(PanicKeysTest, FailuresAreCountedAndAStepThatCannotFollowSaysWhy) {
    app->services.debug_log_open = [] { return true; };
    // Both cancels are refused, which makes the two errors. The closes are still deferred and
    // counted as closing.
    broker->cancel_result = fail(CoreError::http("409 Conflict"));
    flatten();
    flatten();
    EXPECT_EQ(app->status, "Flatten: 2 closing, 0 cancelling, 2 errors (see debug log)");
    EXPECT_TRUE(std::ranges::none_of(broker->calls, [](const std::string& call) {
        return call.starts_with("close_position");
    })) << "no close while an order it would race still works";

    // Lands exactly on the deadline, where a pending close is given up rather than kept.
    now += kPendingCloseLimit;
    pass();
    // Both closes are given up in the same pass and each writes the status line, so the last one,
    // MSFT, remains.
    EXPECT_EQ(app->status, "Flatten: MSFT not closed: order o2 still working");

    // The orders are still working, so a new flatten can cancel them. This time the cancels
    // succeed and the closes themselves fail.
    broker->cancel_result = std::string("ok");
    broker->close_result = fail(CoreError::http("500"));
    flatten();
    flatten();
    cancels_arrive();
    EXPECT_EQ(app->status, "Flatten: close of MSFT failed: HTTP error: 500");
}

// TWS has no close of its own: a market order for the opposite side closes, through the
// risk guard, as a close: the quantity limit is for new risk, not for the way out.
TEST_F(PanicKeysTest, OnIbkrPositionsCloseWithMarketOrdersThroughTheGuard) {
    broker->name = "ibkr";
    // With no abilities set the broker offers no close of its own, so flatten falls back to
    // orders.
    broker->abilities = {};
    // 100 AAPL is above the limit of 60, so the test would fail if the close were judged as a new
    // trade.
    app->config.risk = RiskLimits{.max_order_quantity = 60};
    flatten();
    flatten();
    cancels_arrive();
    ASSERT_EQ(broker->placed.size(), 2u);
    // Long 100 is sold and short 50 is bought back, each as a positive quantity.
    EXPECT_EQ(broker->placed[0], (PlacedOrder{"AAPL", "SELL", "MARKET", 100, std::nullopt,
                                              std::nullopt, "DAY", std::nullopt, std::nullopt}));
    EXPECT_EQ(broker->placed[1], (PlacedOrder{"MSFT", "BUY", "MARKET", 50, std::nullopt,
                                              std::nullopt, "DAY", std::nullopt, std::nullopt}));
    // The summary of the key press still stands, because a pending close that succeeds writes no
    // status.
    EXPECT_EQ(app->status, "Flatten: 2 closing, 2 cancelling");
}

TEST_F(PanicKeysTest, NothingToDoSaysSoWithoutAsking) {
    // Positions and orders both have to be gone, or the key would ask its question.
    app->state.apply(event::Positions{"A1", {}});
    cancels_arrive();
    flatten();
    EXPECT_EQ(app->status, "Nothing to flatten");
    cancel_all();
    EXPECT_EQ(app->status, "No working orders to cancel");
    // Neither press may leave a question behind that a later press could confirm.
    EXPECT_EQ(app->panic_pending, std::nullopt);
}

TEST_F(PanicKeysTest, NeedNoActiveSymbolAndShowInTheHints) {
    // Guards the premise: the panic keys act on the account, not on a chosen symbol.
    ASSERT_FALSE(app->active_symbol);
    cancel_all();
    EXPECT_EQ(app->status, "Press Shift+K again within 3 s to cancel 2 orders");
    pass();
    app->active_symbol = "AAPL";
    const auto screen = draw();
    bool hinted = false;
    // Each row is put together from its cells and searched, so the test does not depend on which
    // row holds the hints.
    for (std::uint16_t y = 0; y < screen.area().height && !hinted; ++y) {
        std::string row;
        for (std::uint16_t x = 0; x < screen.area().width; ++x) {
            row += screen.cell(x, y)->symbol;
        }
        hinted = row.find("S-F:flatten  S-K:cancel_all") != std::string::npos;
    }
    EXPECT_TRUE(hinted);
}

}  // namespace
}  // namespace velquor::app

/*
 * Checks the ledger mostly through `AccountState` events, so the routing by account is exercised
 * along with the ledger's own arithmetic. The fixture starts from account A1 holding 100 AAPL, and
 * the expected figures follow from that. Sent orders, cancels and expiry go straight to the
 * ledger, as the trading path would feed them. In most tests the order of calls is the point:
 * sending before showing, or a snapshot between two versions of one order, changes what counts.
 */
#include "state/account_ledger.hpp"

#include <gtest/gtest.h>

#include "state/account_state.hpp"

namespace velquor {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::seconds;

// A fixed instant, so that ages such as two or three seconds are exact and do not depend on the
// real clock.
const Clock::time_point kT0{seconds(1'700'000'000)};

// The remaining quantity is derived whatever the status: a cancelled order of 50 with 10 filled
// still reports 40 remaining.
Order order(std::string id, std::string symbol, std::string side, double quantity,
            double filled, std::string status = "WORKING", std::string account = "A1") {
    Order o;
    o.order_id = std::move(id);
    o.account = std::move(account);
    o.instrument = std::move(symbol);
    o.side = std::move(side);
    o.quantity = quantity;
    o.filled_quantity = filled;
    o.remaining_quantity = quantity - filled;
    o.status = std::move(status);
    return o;
}

Position position(std::string symbol, double quantity) {
    Position p;
    p.symbol = std::move(symbol);
    p.quantity = quantity;
    return p;
}

AccountInfo account(std::string id) {
    AccountInfo a;
    a.id = std::move(id);
    return a;
}

// The ledger as the account state feeds it: A1 current, AAPL 100 held.
class AccountLedgerTest : public ::testing::Test {
protected:
    // The empty sink bypasses the default constructor, which would consult the debug setting.
    AccountLedgerTest() : state(AccountState::TraceSink{}) {
        // The accounts must come first: positions arriving with no current account would only be
        // held. A2 is listed because a switch to an unlisted account is ignored.
        state.apply(event::Accounts{{account("A1"), account("A2")}, account("A1")});
        state.apply(event::Positions{"A1", {position("AAPL", 100)}});
        // Called directly, since an `Orders` event does not clear the orders' unknown marker.
        ledger().on_open_orders_fetched();
    }

    AccountLedger& ledger() { return state.ledger; }
    void orders(std::vector<Order> list) { state.apply(event::Orders{"A1", std::move(list)}); }
    void sent(std::string symbol, OrderSide side, double quantity,
              CloseKind close = CloseKind::None) {
        // Every order is sent at `kT0`, which the expiry test relies on.
        ledger().note_sent({std::move(symbol), side, OrderKind::Market, quantity}, close, kT0);
    }

    AccountState state;
};

TEST_F(AccountLedgerTest, AFillCountsOnceHoweverOftenItsOrderIsSeenUntilASnapshotHoldsIt) {
    sent("AAPL", OrderSide::Sell, 60);
    // The first pass takes over the sent order, so its 40 filled count as new: 100 - 40 = 60.
    // Later passes find the same key and the same cumulative 40, and nothing changes.
    for (int seen = 0; seen < 3; ++seen) {
        orders({order("7", "AAPL", "SELL", 60, 40)});
        EXPECT_EQ(ledger().position("AAPL"), 60);
    }
    EXPECT_TRUE(ledger().unsettled("AAPL"));
    EXPECT_EQ(ledger().working("AAPL", OrderSide::Sell), 20);

    state.apply(event::Positions{"A1", {position("AAPL", 60)}});
    EXPECT_FALSE(ledger().unsettled("AAPL"));
    EXPECT_EQ(ledger().position("AAPL"), 60) << "the snapshot holds the 40; not counted again";
    // The order was still working at the snapshot, so it was kept with 40 marked as settled. Only
    // the further 20 count now: 60 - 20 = 40.
    orders({order("7", "AAPL", "SELL", 60, 60, "FILLED")});
    EXPECT_EQ(ledger().position("AAPL"), 40);
}

// Only an order this application just sent brings new fills with its first sighting: anyone
// else's (the day's history, a fetch, another device) filled before the snapshot came.
TEST_F(AccountLedgerTest, AnOrderFirstSeenFilledCountsOnlyWhenItIsOurs) {
    // Nothing was sent, so all 50 filled are taken as part of the snapshot and the position stays
    // at 100.
    orders({order("h1", "AAPL", "BUY", 50, 50, "FILLED")});
    EXPECT_EQ(ledger().position("AAPL"), 100);

    sent("AAPL", OrderSide::Buy, 50);
    EXPECT_EQ(ledger().working("AAPL", OrderSide::Buy), 50) << "counted before it shows";
    // This one matches the sent order, so its fills start from zero: 100 + 50 = 150.
    orders({order("n1", "AAPL", "BUY", 50, 50, "FILLED")});
    EXPECT_EQ(ledger().position("AAPL"), 150);
    EXPECT_EQ(ledger().working("AAPL", OrderSide::Buy), 0);
    EXPECT_TRUE(ledger().sent().empty());
}

TEST_F(AccountLedgerTest, ACloseIsInFlightUntilItsOrderFinishes) {
    sent("AAPL", OrderSide::Sell, 100, CloseKind::Whole);
    EXPECT_TRUE(ledger().close_in_flight("AAPL"));
    orders({order("c1", "AAPL", "SELL", 100, 40)});
    // A snapshot erases finished orders only; this one is live and keeps its close kind across it.
    state.apply(event::Positions{"A1", {position("AAPL", 60)}});
    EXPECT_TRUE(ledger().close_in_flight("AAPL", CloseKind::Whole)) << "60 still working";
    EXPECT_FALSE(ledger().close_in_flight("AAPL", CloseKind::Half));
    // 40 of the 100 are in the snapshot of 60, so the last fill takes off 60 and leaves 0.
    orders({order("c1", "AAPL", "SELL", 100, 100, "FILLED")});
    EXPECT_FALSE(ledger().close_in_flight("AAPL"));
    EXPECT_EQ(ledger().position("AAPL"), 0);
}

TEST_F(AccountLedgerTest, ASentOrderCountsAsRefusedOnlyOnceTheStreamMovedOnWithoutIt) {
    sent("AAPL", OrderSide::Sell, 100, CloseKind::Whole);
    ledger().expire_unshown(kT0 + seconds(2));
    EXPECT_TRUE(ledger().close_in_flight("AAPL"));
    // Exactly the limit already counts as expired; the comparison includes equality.
    ledger().expire_unshown(kT0 + AccountLedger::kUnseenLimit);
    EXPECT_FALSE(ledger().close_in_flight("AAPL"));
}

TEST_F(AccountLedgerTest, ACancelledOrderCountsAsWorkingUntilItFinishes) {
    orders({order("w1", "AAPL", "SELL", 50, 0)});
    ledger().note_cancel_sent("w1", kT0);
    EXPECT_EQ(ledger().working("AAPL", OrderSide::Sell), 50) << "it may still fill";
    EXPECT_TRUE(ledger().cancellable().empty()) << "its cancel is out already";
    orders({order("w1", "AAPL", "SELL", 50, 0)});
    EXPECT_EQ(ledger().orders().at("w1").stage, OrderStage::CancelSent)
        << "a version still working does not undo the cancel";
    // The status decides, not the 40 still reported as remaining. The order was first seen with
    // nothing filled, so its 10 are new: 100 - 10 = 90.
    orders({order("w1", "AAPL", "SELL", 50, 10, "CANCELLED")});
    EXPECT_EQ(ledger().working("AAPL", OrderSide::Sell), 0);
    EXPECT_EQ(ledger().position("AAPL"), 90) << "its fill before the cancel counts";
}

TEST_F(AccountLedgerTest, OrdersOfAnotherAccountAreNotThisOnes) {
    // The event names A1 and so gets past the account state; the order's own account, A2, is what
    // makes the ledger skip it.
    state.apply(event::Orders{"A1", {order("x1", "AAPL", "BUY", 10, 0, "WORKING", "A2")}});
    EXPECT_TRUE(ledger().orders().empty());
    EXPECT_EQ(ledger().working("AAPL", OrderSide::Buy), 0);
}

TEST_F(AccountLedgerTest, ASwitchForgetsTheOldAccountAndKnowsNothingOfTheNewOneYet) {
    orders({order("w1", "AAPL", "SELL", 50, 0)});
    // Sets the fresh flag first, so that the check after the switch proves it was cleared.
    state.apply(event::AccountMetrics{"A1", AccountMetrics{}});
    ASSERT_TRUE(ledger().metrics_fresh());
    state.apply(event::AccountSwitched{"A2"});
    EXPECT_EQ(ledger().account(), "A2");
    EXPECT_TRUE(ledger().orders().empty());
    EXPECT_EQ(ledger().position("AAPL"), 0);
    EXPECT_EQ(ledger().positions_unknown(), Unknown{"not received yet"});
    EXPECT_EQ(ledger().orders_unknown(), Unknown{"not received yet"});
    EXPECT_FALSE(ledger().metrics_fresh());

    // Where the stream holds the lists, the switch message brings them.
    ledger().set_lists_from_stream(true);
    state.apply(event::AccountSwitched{"A1"});
    EXPECT_EQ(ledger().positions_unknown(), std::nullopt);
    EXPECT_EQ(ledger().orders_unknown(), std::nullopt);
}

TEST_F(AccountLedgerTest, AFailedPositionsRequestLeavesThemUnknownUntilTheNextSnapshot) {
    state.apply(event::PositionsUnknown{"A2", "the positions request failed"});
    EXPECT_EQ(ledger().positions_unknown(), std::nullopt) << "another account's";
    state.apply(event::PositionsUnknown{"A1", "the positions request failed"});
    EXPECT_EQ(ledger().positions_unknown(), Unknown{"the positions request failed"});
    // An empty list is a valid snapshot: the positions are known again, and there are none.
    state.apply(event::Positions{"A1", {}});
    EXPECT_EQ(ledger().positions_unknown(), std::nullopt);
    EXPECT_EQ(ledger().position("AAPL"), 0);
}

TEST_F(AccountLedgerTest, OpenSymbolsIncludePositionsThatExistOnlyAsFills) {
    sent("MSFT", OrderSide::Buy, 5);
    // MSFT has no snapshot entry, so it can be found only through the order's unsettled fill of 5.
    // AAPL comes from the snapshot.
    orders({order("b1", "MSFT", "BUY", 5, 5, "FILLED")});
    EXPECT_EQ(ledger().open_symbols(), (std::vector<std::string>{"AAPL", "MSFT"}));
}

}  // namespace
}  // namespace velquor

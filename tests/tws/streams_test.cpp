/*
 * Tests what lives on a connection over time: profit-and-loss updates, the order stream, and the
 * ways in which waiting requests and subscriptions end. A read that gives nothing can mean a quiet
 * stream or a finished one, so the tests ask ended() to tell them apart. The simulator is told to
 * stall or drop so that each ending happens on purpose. A time-out must leave the connection
 * usable, while a drop or a close ends everything on it.
 */
#include <future>

#include "tws_loopback.hpp"

namespace velquor::tws {
namespace {

using sim::RequestKind;

TEST_F(TwsLoopback, PnlArrivesRepeatedlyUntilCancelled) {
    start_sim({.pnl_interval = 20ms});
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto paper = connection->subscribe_pnl("DU111");
    ASSERT_TRUE(paper) << paper.error().message;
    std::vector<Pnl> updates;
    while (updates.size() < 3) {
        auto next = paper->next_for(kPatience);
        // next_for() gives nothing once the patience runs out, so the assertion keeps this loop
        // from running forever.
        ASSERT_TRUE(next) << "after " << updates.size() << " updates";
        updates.push_back(*next);
    }
    EXPECT_EQ(updates[0].daily, 12.75);
    // Daily moves from 12.75 to 13.0, so a stream that only repeated its first update would fail.
    EXPECT_EQ(updates[1].daily, 13.0);
    EXPECT_EQ(updates[1].unrealized, 126.0);
    EXPECT_EQ(updates[2].realized, 40.25);

    // Runs beside the first subscription, so each account's updates must reach their own stream:
    // -2.75 belongs to U222 alone.
    auto live = connection->subscribe_pnl("U222");
    ASSERT_TRUE(live);
    const auto unknown = live->next_for(kPatience);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->daily, -2.75);
    EXPECT_EQ(unknown->unrealized, std::nullopt) << "sent as the max sentinel";
    EXPECT_EQ(unknown->realized, std::nullopt);

    paper->cancel();
    EXPECT_TRUE(sim_->wait_for_requests(RequestKind::CancelPnl, 1, kPatience));
    EXPECT_TRUE(paper->ended());
    // Updates for DU111 may have queued up while U222 was read; after the cancel, next() must
    // still give nothing.
    EXPECT_FALSE(paper->next());
}

// The connection dies while a request waits and two subscriptions run: everything ends with
// the connection's reason instead of its own time-out.
TEST_F(TwsLoopback, DroppedConnectionEndsEveryWaiterAndSubscription) {
    // Keeps the positions request unanswered, so it is still waiting when the connection drops.
    sim_->set_stall(RequestKind::Positions, true);
    auto o = options();
    o.request_timeout = 60s;  // far beyond the test's own patience: only the drop can end it
    auto connected = Connection::connect(o);
    ASSERT_TRUE(connected);
    auto connection = *connected;
    auto pnl = connection->subscribe_pnl("DU111");
    auto orders = connection->subscribe_order_updates();
    ASSERT_TRUE(pnl && orders);

    // positions() blocks, so it needs a thread of its own. Without std::launch::async the call
    // could be deferred until get(), and the request awaited on the next line might not go out.
    auto waiting = std::async(std::launch::async, [connection] { return connection->positions(); });
    // The drop must come after the request has arrived; otherwise positions() could meet a
    // connection that is already closed, and no waiter would be tested.
    ASSERT_TRUE(sim_->wait_for_requests(RequestKind::Positions, 1, kPatience));
    sim_->drop_connections();

    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
    const auto positions = waiting.get();
    ASSERT_FALSE(positions);
    EXPECT_NE(positions.error().message.find("TWS closed the connection"), std::string::npos)
        << positions.error().message;

    // Drains the updates that arrived before the drop. The loop also stops on a mere time-out, so
    // ended() is checked afterwards.
    while (pnl->next_for(kPatience)) {
    }
    EXPECT_TRUE(pnl->ended());
    ASSERT_TRUE(pnl->end_reason());
    EXPECT_EQ(pnl->end_reason()->message, positions.error().message);
    while (orders->next_for(kPatience)) {
    }
    EXPECT_TRUE(orders->ended());

    EXPECT_FALSE(connection->is_connected());
    ASSERT_TRUE(connection->close_reason());
    // A request made after the drop fails with the stored reason, the same text the waiting
    // request received.
    const auto after = connection->contract_details(stock_contract("AAPL"));
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, positions.error().message);
    EXPECT_FALSE(connection->subscribe_order_updates());
}

TEST_F(TwsLoopback, DropOnARequestEndsThatRequest) {
    struct Case {
        RequestKind kind;
        std::function<bool(Connection&)> request;  // true when it ended without an answer
    };
    const Case cases[] = {
        {RequestKind::ContractDetails,
         [](Connection& c) { return !c.contract_details(stock_contract("AAPL")); }},
        {RequestKind::MatchingSymbols, [](Connection& c) { return !c.matching_symbols("AA"); }},
        {RequestKind::AccountSummary,
         [](Connection& c) { return !c.account_summary("All", "NetLiquidation"); }},
        {RequestKind::AllOpenOrders, [](Connection& c) { return !c.all_open_orders(); }},
        // The cancel went out before the drop: it ends without an answer, not in failure.
        {RequestKind::CancelOrder,
         [](Connection& c) {
             const auto ended = c.cancel_order(1);
             return ended && ended->end == CancelEnd::Closed;
         }},
        {RequestKind::ManagedAccounts,
         [](Connection& c) { return !c.request_managed_accounts(); }},
    };
    for (const auto& c : cases) {
        // Each round drops its connection, so the next one sets its own trigger and connects anew.
        sim_->set_drop_on(c.kind);
        auto o = options();
        // Both limits matter: cancel_order() ends by cancel_timeout, the other requests by
        // request_timeout. At 60 s neither should end the call before the drop does.
        o.request_timeout = 60s;
        o.cancel_timeout = 60s;
        auto connection = Connection::connect(o);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(c.request(**connection)) << static_cast<int>(c.kind);
        // A request that only timed out would also pass most of the checks above; the close reason
        // shows that the drop ended it.
        const auto reason = (*connection)->close_reason();
        ASSERT_TRUE(reason) << static_cast<int>(c.kind);
        EXPECT_NE(reason->message.find("TWS closed the connection"), std::string::npos);
    }
}

TEST_F(TwsLoopback, StalledAnswerEndsByTimeOutAndTheConnectionLivesOn) {
    // Stalling works per request kind, so the symbol search at the end of this test is still
    // answered.
    sim_->set_stall(RequestKind::ContractDetails, true);
    sim_->set_stall(RequestKind::Positions, true);
    auto o = options();
    o.request_timeout = 300ms;
    auto connection = Connection::connect(o);
    ASSERT_TRUE(connection);
    const auto details = (*connection)->contract_details(stock_contract("AAPL"));
    ASSERT_FALSE(details);
    EXPECT_NE(details.error().message.find("did not answer the contract-details request"),
              std::string::npos)
        << details.error().message;
    const auto positions = (*connection)->positions();
    ASSERT_FALSE(positions);
    EXPECT_NE(positions.error().message.find("did not answer the positions request"),
              std::string::npos);

    EXPECT_TRUE((*connection)->is_connected());
    // After two abandoned requests, the next one must still get its own answer over the same
    // connection.
    const auto symbols = (*connection)->matching_symbols("MSFT");
    ASSERT_TRUE(symbols) << symbols.error().message;
    EXPECT_EQ(symbols->size(), 1u);
}

// Connecting takes a snapshot between the handshake and the order stream's start; an order
// that fills meanwhile must still reach the stream.
TEST_F(TwsLoopback, OrderUpdatesBeforeTheFirstSubscriberAreKeptForIt) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    Order order;
    order.action = "BUY";
    order.total_quantity = 5;
    order.order_type = "MKT";
    order.tif = "DAY";
    order.account = "DU111";
    const int id = *connection->next_order_id();
    ASSERT_TRUE(connection->place_order(id, stock_contract("AAPL"), order));
    // TWS answers in order: once this request is answered, the order's messages have arrived.
    ASSERT_TRUE(connection->contract_details(stock_contract("AAPL")));

    // The first subscriber comes after the fill, so the events read below are those the connection
    // kept for it.
    auto stream = connection->subscribe_order_updates();
    ASSERT_TRUE(stream);
    const auto events = read_until(*stream, [](const OrderEvent& e) {
        const auto* s = std::get_if<OrderStatus>(&e);
        return s && s->status == "Filled";
    });
    // Needed before back(), which is undefined on an empty vector.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(describe(events.back()), "OrderStatus Filled") << describe_all(events).size();
}

TEST_F(TwsLoopback, ClosingTheConnectionEndsItsSubscriptions) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto orders = connection->subscribe_order_updates();
    ASSERT_TRUE(orders);
    connection->close();
    // next() also gives nothing on an open stream with no events, so the ended() check below is
    // what proves the close reached it.
    EXPECT_FALSE(orders->next());
    EXPECT_TRUE(orders->ended());
    EXPECT_FALSE(connection->is_connected());
    EXPECT_FALSE(connection->positions());
}

}  // namespace
}  // namespace velquor::tws

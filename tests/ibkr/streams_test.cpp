#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ibkr_loopback.hpp"
#include "order_tickets.hpp"

namespace velquor::ibkr {
namespace {

using ::velquor::testing_support::ticket;

using sim::RequestKind;

const char* const kExitLines[] = {
    "[ibkr] position polling thread exited",
    "[ibkr] P&L stream thread exited",
    "[ibkr] order stream thread exited",
};

/// A connected backend whose stream runs, with the position poller on the manual ticker.
class IbkrStreams : public IbkrLoopback {
  protected:
    void start(Config c, PollPace pace) {
        connection_ = connect(c, std::move(pace));
        ASSERT_TRUE(connection_);
        broker_ = connection_->broker;
        auto events = connection_->start_stream();
        ASSERT_TRUE(events) << events.error().display();
        events_ = std::move(*events);
    }
    void start() { start(config(), ticker_.pace()); }

    std::optional<BrokerConnection> connection_;
    std::shared_ptr<Broker> broker_;
    Receiver<BrokerEvent> events_;
};

// The positions subscription of the connect stays open; each tenth tick reports its table
// without asking TWS again.
TEST_F(IbkrStreams, PositionsArePolledAfterEveryTenthTick) {
    start();
    const int snapshot_requests = sim_->request_count(RequestKind::Positions);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(ticker_.advance(9));
        EXPECT_TRUE(only<event::Positions>(drain(events_)).empty());

        ASSERT_TRUE(ticker_.advance());
        const auto polled = only<event::Positions>(drain(events_));
        ASSERT_EQ(polled.size(), 1u);
        EXPECT_EQ(polled[0].account_id, "DU111");
        ASSERT_EQ(polled[0].positions.size(), 1u);
        EXPECT_EQ(polled[0].positions[0].symbol, "AAPL");
    }
    EXPECT_EQ(sim_->request_count(RequestKind::Positions), snapshot_requests);
    EXPECT_EQ(sim_->request_count(RequestKind::CancelPositions), 0);
}

TEST_F(IbkrStreams, StartStreamIsOneShot) {
    start();
    const auto again = connection_->start_stream();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, CoreError::Kind::Configuration);
}

// After a switch every stream speaks for the new account: the poller asks for its positions,
// its orders are named after it, and P&L follows it (the stream that started with the first
// account would keep the loss limit reading the wrong account).
TEST_F(IbkrStreams, SwitchMovesPositionsOrdersAndPnl) {
    start();
    ASSERT_TRUE(broker_->switch_account("U222"));
    ASSERT_TRUE(ticker_.advance(10));
    const auto polled = only<event::Positions>(drain(events_));
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(polled[0].account_id, "U222");
    ASSERT_EQ(polled[0].positions.size(), 1u);
    EXPECT_EQ(polled[0].positions[0].symbol, "MSFT");

    ASSERT_TRUE(broker_->place_order(ticket("MSFT", "BUY", "LIMIT", 1, 390.0)));
    const auto order = next_event<event::Orders>(
        events_, [](const event::Orders& e) { return e.orders[0].order_id == "1"; });
    ASSERT_TRUE(order);
    EXPECT_EQ(order->account_id, "U222");
    ASSERT_EQ(order->orders.size(), 1u);
    EXPECT_EQ(order->orders[0].account, "U222");

    const auto metrics = next_event<event::AccountMetrics>(
        events_, [](const event::AccountMetrics& e) { return e.account_id == "U222"; });
    ASSERT_TRUE(metrics) << "no figures named U222: P&L stayed on the first account";
    EXPECT_TRUE(metrics->metrics.day_net_pl) << "U222's own daily P&L";
    EXPECT_GE(sim_->request_count(RequestKind::Pnl), 2) << "a P&L request for U222";
}

TEST_F(IbkrStreams, FlatAccountStillReportsAnEmptyList) {
    start();
    ASSERT_TRUE(broker_->switch_account("U777"));  // an account without positions
    ASSERT_TRUE(ticker_.advance(10));
    const auto polled = only<event::Positions>(drain(events_));
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(polled[0].account_id, "U777");
    EXPECT_TRUE(polled[0].positions.empty());
}

// A positions request TWS leaves unanswered says nothing about the positions: the account is
// not flat, its positions are unknown, until a request is answered again. (Waits out the
// request's 10 s time-out.)
TEST_F(IbkrStreams, AnUnansweredPositionsRequestLeavesThePositionsUnknown) {
    sim_->set_stall(RequestKind::Positions, true);
    start();
    EXPECT_TRUE(connection_->state.positions.empty());
    EXPECT_EQ(connection_->state.ledger.positions_unknown(),
              Unknown{"the positions request failed"});
    const auto lines = log_.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.starts_with("[ibkr] failed to fetch positions: ");
    })) << "the standard-error line stays";
    EXPECT_EQ(connection_->state.ledger.orders_unknown(), std::nullopt);
}

struct PnlCase {
    const char* account;
    double net_liquidation;
    std::optional<double> open_pl;
    double day_closed_pl;
    double day_net_pl;
};

class IbkrPnlStream : public IbkrStreams, public ::testing::WithParamInterface<PnlCase> {};

// The simulator's P&L for DU111 carries every value; for U222 only the daily P&L, while the
// summary of U222 does have realized and unrealized P&L, which the message overrides.
TEST_P(IbkrPnlStream, EveryMessageBecomesMetricsWithTheSummary) {
    const auto& c = GetParam();
    start_sim({.pnl_interval = 20ms});
    start(config(c.account, true), ticker_.pace());
    const auto first = next_event<event::AccountMetrics>(events_);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->account_id, c.account);
    const auto& m = first->metrics;
    EXPECT_EQ(m.net_liquidation, c.net_liquidation) << "from the account summary";
    EXPECT_EQ(m.open_pl, c.open_pl);
    EXPECT_EQ(m.day_closed_pl, c.day_closed_pl);
    EXPECT_EQ(m.day_net_pl, c.day_net_pl);
    EXPECT_EQ(m.settled_funds, std::nullopt);
    EXPECT_EQ(m.day_open_pl, std::nullopt);

    ASSERT_TRUE(next_event<event::AccountMetrics>(events_));
    EXPECT_GE(sim_->request_count(RequestKind::AccountSummary), 1 + 2)
        << "the snapshot's summary and one per P&L message";
}

INSTANTIATE_TEST_SUITE_P(Accounts, IbkrPnlStream,
                         ::testing::Values(PnlCase{"DU111", 1000000.0, 125.75, 40.25, 12.75},
                                           PnlCase{"U222", 25000.0, std::nullopt, 0.0, -2.75}),
                         [](const auto& info) { return std::string(info.param.account); });

// P&L arrives far faster than the account summaries each metrics event waits for (requests
// to TWS are paced): each event pairs its summary with the newest P&L, so the figures shown
// do not fall further and further behind.
TEST_F(IbkrStreams, MetricsCarryTheNewestPnlWhenItOutpacesTheSummaries) {
    start_sim({.pnl_interval = 1ms});
    start(config("DU111", true), ticker_.pace());
    std::vector<event::AccountMetrics> metrics;
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        if (auto next = next_event<event::AccountMetrics>(events_)) {
            metrics.push_back(std::move(*next));
        }
    }
    ASSERT_GE(metrics.size(), 2u);
    // The simulator's daily P&L for DU111 is 12.5 plus 0.25 per message sent.
    ASSERT_TRUE(metrics.back().metrics.day_net_pl);
    const double messages = (*metrics.back().metrics.day_net_pl - 12.5) / 0.25;
    EXPECT_GT(messages, 5.0 * static_cast<double>(metrics.size()))
        << metrics.size() << " metrics events, the last after message " << messages;
}

TEST_F(IbkrStreams, OrderUpdatesFollowAnOrderThroughItsStates) {
    start();
    ASSERT_TRUE(broker_->place_order(ticket("AAPL", "BUY", "LIMIT", 10, 150.0)));
    // The stream first replays the orders the connect snapshot saw; this one comes after.
    const auto working = next_event<event::Orders>(events_, [](const event::Orders& e) {
        return e.orders[0].order_id == "1" && e.orders[0].status == "WORKING" &&
               e.orders[0].filled_quantity;
    });
    ASSERT_TRUE(working) << "an order status message for the order opened before";
    EXPECT_EQ(working->account_id, "DU111");
    const auto& order = working->orders[0];
    EXPECT_EQ(order.order_id, "1");
    EXPECT_EQ(order.order_chain_id, "1");
    EXPECT_EQ(order.order_type, "LIMIT");
    EXPECT_EQ(order.side, "BUY");
    EXPECT_EQ(order.filled_quantity, 0.0);
    EXPECT_EQ(order.remaining_quantity, 10.0);

    ASSERT_TRUE(broker_->cancel_order("DU111", "1"));
    EXPECT_TRUE(next_event<event::Orders>(events_, [](const event::Orders& e) {
        return e.orders[0].order_id == "1" && e.orders[0].status == "CANCELLED";
    }));

    ASSERT_TRUE(broker_->place_order(ticket("AMD", "SELL", "MARKET", 4)));
    const auto filled = next_event<event::Orders>(events_, [](const event::Orders& e) {
        return e.orders[0].order_id == "2" && e.orders[0].status == "FILLED" &&
               e.orders[0].average_price;
    });
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->orders[0].order_id, "2");
    EXPECT_EQ(filled->orders[0].order_type, "MARKET");
    EXPECT_EQ(filled->orders[0].filled_quantity, 4.0);
    EXPECT_EQ(filled->orders[0].remaining_quantity, 0.0);
}

// A fill moves a position: the poller asks for the positions at its next tick instead of
// leaving them up to ten seconds old.
TEST_F(IbkrStreams, AFillBringsThePositionsAtTheNextTick) {
    start();
    const int requests = sim_->request_count(RequestKind::Positions);
    ASSERT_TRUE(broker_->place_order(ticket("AAPL", "SELL", "MARKET", 100)));
    ASSERT_TRUE(next_event<event::Orders>(events_, [](const event::Orders& e) {
        return e.orders[0].order_id == "1" && e.orders[0].status == "FILLED";
    }));
    ASSERT_TRUE(ticker_.advance());
    const auto polled = only<event::Positions>(drain(events_));
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_TRUE(polled[0].positions.empty()) << "the 100 AAPL were sold";
    EXPECT_EQ(sim_->request_count(RequestKind::Positions), requests)
        << "TWS reported the change on the open subscription";

    ASSERT_TRUE(ticker_.advance());  // nothing filled since: back to the regular rounds
    EXPECT_TRUE(only<event::Positions>(drain(events_)).empty());
}

// Without the manual ticker: the position TWS reports after a fill wakes the poller at once.
TEST_F(IbkrStreams, AFillReachesThePositionsWithinAMoment) {
    PollPace pace;
    pace.tick = std::chrono::hours(1);  // no round and no tick would come by itself
    start(config(), pace);
    ASSERT_TRUE(broker_->place_order(ticket("AAPL", "SELL", "MARKET", 40)));
    const auto positions = next_event<event::Positions>(events_);
    ASSERT_TRUE(positions) << "the fill never reached the positions";
    ASSERT_EQ(positions->positions.size(), 1u);
    EXPECT_EQ(positions->positions[0].quantity, 60);
}

TEST_F(IbkrStreams, RejectedOrderShowsAsRejected) {
    start();
    sim_->set_reject_orders("no shorting today");
    const auto placed = broker_->place_order(ticket("TSLA", "SELL", "LIMIT", 1, 250.0));
    ASSERT_TRUE(placed) << "TWS answers later, on the order stream";
    EXPECT_EQ(*placed, "Order 1 submitted");
    EXPECT_TRUE(next_event<event::Orders>(events_, [](const event::Orders& e) {
        return e.orders[0].order_id == "1" && e.orders[0].status == "REJECTED";
    }));
}

// The order entered by hand in TWS has order id 0; the stream shows it, and its status, under
// its permId.
TEST_F(IbkrStreams, HandEnteredOrderIsKeyedByPermId) {
    start();
    ASSERT_TRUE(broker_->fetch_open_orders());  // TWS answers with openOrder and orderStatus
    const auto opened = next_event<event::Orders>(events_);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->orders[0].instrument, "MSFT");
    EXPECT_EQ(opened->orders[0].order_id, "2000001");
    EXPECT_EQ(opened->orders[0].order_chain_id, "2000001");
    EXPECT_EQ(opened->orders[0].filled_quantity, std::nullopt) << "from the open-order message";

    const auto status = next_event<event::Orders>(events_);
    ASSERT_TRUE(status) << "the status of order id 0 found its open order by permId";
    EXPECT_EQ(status->orders[0].order_id, "2000001");
    EXPECT_EQ(status->orders[0].instrument, "MSFT");
    EXPECT_EQ(status->orders[0].remaining_quantity, 10.0);
}

TEST_F(IbkrStreams, DisconnectEndsAllThreeThreads) {
    PollPace slow;
    slow.tick = std::chrono::minutes(1);  // only the shutdown can end this sleep in time
    start(config(), slow);
    broker_->disconnect();
    for (const char* line : kExitLines) {
        EXPECT_TRUE(log_.wait_for(line)) << line;
    }
    EXPECT_TRUE(only<event::StreamEnded>(drain(events_)).empty()) << "a disconnect is no loss";
    EXPECT_TRUE(wait_closed(events_)) << "every sender of the event channel is gone";
    EXPECT_EQ(log_.count("[ibkr] disconnect: client dropped, subscriptions will unblock"), 1);

    broker_->disconnect();
    EXPECT_EQ(log_.count("[ibkr] disconnect: client already gone"), 1);
    for (const char* line : kExitLines) {
        EXPECT_EQ(log_.count(line), 1) << line;
    }
}

// The connection dies under the threads: the subscriptions end, and the poller stops instead
// of polling a dead connection into empty position lists.
TEST_F(IbkrStreams, DroppedConnectionEndsAllThreeThreads) {
    PollPace quick;
    quick.tick = 20ms;
    start(config(), quick);
    sim_->drop_connections();
    for (const char* line : kExitLines) {
        EXPECT_TRUE(log_.wait_for(line)) << line;
    }
    std::vector<BrokerEvent> left = drain(events_);
    for (const auto& positions : only<event::Positions>(left)) {
        EXPECT_FALSE(positions.positions.empty()) << "no blank list from a dead connection";
    }
    // The application learns that nothing moves any more, and why.
    const auto ended = only<event::StreamEnded>(left);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].reason.starts_with("TWS connection lost (")) << ended[0].reason;
    EXPECT_NE(ended[0].reason.find("TWS closed the connection"), std::string::npos);
    EXPECT_TRUE(wait_closed(events_));

    broker_->disconnect();  // still harmless
    EXPECT_EQ(log_.count("[ibkr] disconnect: client dropped, subscriptions will unblock"), 1);
}

// A half-open TWS connection looks like a quiet market; only a question it leaves
// unanswered tells them apart.
TEST_F(IbkrStreams, AnUnansweredCurrentTimeMakesTheStreamStaleUntilTwsSpeaksAgain) {
    sim::TwsSimOptions silent;
    silent.pnl_interval = std::chrono::hours(1);  // nothing moves by itself
    ASSERT_NO_FATAL_FAILURE(start_sim(silent));
    sim_->set_stall(RequestKind::CurrentTime, true);
    PollPace quick;
    quick.tick = 20ms;
    quick.ticks_per_poll = 1'000'000;  // no position polls, which TWS would answer
    quick.liveness = ProbeTimings{200ms, 200ms};
    start(config(), quick);

    const auto stale = next_event<event::StreamStale>(events_);
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->stale);
    EXPECT_EQ(sim_->request_count(RequestKind::CurrentTime), 1) << "one question at a time";
    EXPECT_TRUE(log_.wait_for(
        "[ibkr] TWS left the current-time request unanswered: the connection is stale"));

    ASSERT_TRUE(broker_->get_instrument_info("AAPL"));  // TWS answers something
    const auto live = next_event<event::StreamStale>(events_);
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->stale);
}

TEST_F(IbkrStreams, AnsweredCurrentTimeKeepsAQuietStreamLive) {
    sim::TwsSimOptions silent;
    silent.pnl_interval = std::chrono::hours(1);
    ASSERT_NO_FATAL_FAILURE(start_sim(silent));
    PollPace quick;
    quick.tick = 20ms;
    quick.ticks_per_poll = 1'000'000;
    quick.liveness = ProbeTimings{100ms, 1000ms};
    start(config(), quick);
    ASSERT_TRUE(sim_->wait_for_requests(RequestKind::CurrentTime, 4, kPatience));
    EXPECT_TRUE(only<event::StreamStale>(drain(events_)).empty());
}

TEST_F(IbkrStreams, DroppedReceiverStopsThePollerAtItsNextSend) {
    start();
    ASSERT_TRUE(ticker_.advance(9));
    events_ = Receiver<BrokerEvent>();
    ticker_.release();  // the tenth tick polls, and its send fails
    EXPECT_TRUE(log_.wait_for("[ibkr] position polling thread exited"));
    EXPECT_EQ(sim_->request_count(RequestKind::Positions), 1)
        << "the snapshot's; the poll reads the subscription it left open";
}

}  // namespace
}  // namespace velquor::ibkr

/*
 * Tests the work a pass does before drawing: taking a connection result, draining stream events,
 * merging and sorting orders, and keeping selections on their items. The fixture builds an app
 * over a fake broker and a real journal in a temporary folder. Connection tests set
 * `next_connection_`, call `start_connect`, wait for the attempt to end, then send through
 * `events_` and run `prepare_pass`. Selection tests skip the channel and apply events straight to
 * the state. The rest covers dropping a connection and the start of the history window.
 */
#include "app/session/main_loop.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/history_window.hpp"
#include "credentials/memory_credential_store.hpp"
#include "fake_broker.hpp"
#include "temp_dir.hpp"

namespace velquor::app {
namespace {

using testing_support::FakeBroker;

Order order(std::string chain, std::string status, std::string time, std::string symbol = "AAPL") {
    Order o;
    o.order_chain_id = std::move(chain);
    // Reads the chain id back from the order because the parameter has just been moved from; chain
    // "c1" gives order id "id-c1".
    o.order_id = "id-" + *o.order_chain_id;
    o.status = std::move(status);
    o.transaction_time = std::move(time);
    o.instrument = std::move(symbol);
    return o;
}

// An empty optional makes a row without a symbol, which the active symbol test needs.
Position position(std::optional<std::string> symbol) {
    Position p;
    p.symbol = std::move(symbol);
    p.quantity = 10;
    return p;
}

AccountInfo account(std::string id) {
    AccountInfo a;
    a.id = std::move(id);
    return a;
}

class MainLoopTest : public ::testing::Test {
protected:
    MainLoopTest() {
        services_.credentials = &store_;
        services_.orders_db_path = [this] { return dir_ / "orders.db"; };
        services_.start_order_logger = [this](const std::filesystem::path& path) {
            logger_paths_.push_back(path);
            auto logger = start_order_logger(path);
            if (logger) {
                // Only a logger that started has an outcome; the destructor waits for each one
                // kept here.
                logger_outcomes_.push_back(logger->outcome());
            }
            return logger;
        };
        // Looks up `next_connection_` when it is called, so a test can set it after the fixture is
        // built, but must do so before `start_connect`.
        services_.connect = [this](const Config&) -> Result<BrokerConnection> {
            return next_connection_();
        };
    }

    // The journal threads finish on their own once the app drops them; wait for them so none
    // is still writing into the temporary folder when it goes.
    ~MainLoopTest() override {
        // The app is a local of the test body, so it has already let go of its logger when this
        // runs. Each wait gives up after ten seconds.
        for (const auto& outcome : logger_outcomes_) {
            outcome.wait_for(std::chrono::seconds(10));
        }
    }

    // Builds the app from the current settings and services, so tests change `config_` or
    // `services_` before calling it.
    App make() { return make_app(config_, services_); }

    // A connection result that hands over `broker` with a fresh state whose current
    // account is "A1", and whose stream is the receiving end of `events_`.
    BrokerConnection connection_with_stream(std::shared_ptr<FakeBroker> broker) {
        BrokerConnection c;
        c.state.apply(event::Accounts{{account("A1")}, account("A1")});
        c.broker = std::move(broker);
        auto [sender, receiver] = make_channel<BrokerEvent>();
        // Replaces the sender of an earlier connection, so events sent from here on reach the
        // newest stream only.
        events_ = std::move(sender);
        // The receiver is moved out by the first call, so `start_stream` works once per
        // connection.
        c.start_stream = [rx = std::make_shared<Receiver<BrokerEvent>>(std::move(receiver))]()
            mutable -> Result<Receiver<BrokerEvent>> { return std::move(*rx); };
        return c;
    }

    // Runs the connection step until the attempt has ended (bounded wait).
    static void wait_for_connection(App& app) {
        // 5000 rounds with a sleep of 1 ms allow the attempt at least about five seconds.
        for (int i = 0; i < 5000 && app.connecting; ++i) {
            take_connection_result(app);
            if (app.connecting) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // A fatal assertion leaves only this helper; the test that called it runs on.
        ASSERT_FALSE(app.connecting) << "connection attempt never ended";
    }

    // Declared first and therefore destroyed last, after the members below.
    velquor::testing_support::TempDir dir_;
    MemoryCredentialStore store_;
    Config config_;
    AppServices services_;
    // Records each path a journal was asked for, so an empty list proves that none was.
    std::vector<std::filesystem::path> logger_paths_;
    std::vector<std::shared_future<Result<void>>> logger_outcomes_;
    std::function<Result<BrokerConnection>()> next_connection_;
    // Sending end of the latest connection's stream; assigning an empty sender ends that stream.
    Sender<BrokerEvent> events_;
};

TEST_F(MainLoopTest, FailedConnectionShowsTheErrorAndEndsConnecting) {
    next_connection_ = [] { return fail(CoreError::login("Invalid credentials")); };
    App app = make();
    start_connect(app);
    EXPECT_EQ(app.status, "Connecting to dxTrade…");
    EXPECT_TRUE(app.connecting);
    wait_for_connection(app);
    EXPECT_EQ(app.status, "Connection failed: login failed: Invalid credentials");
    EXPECT_FALSE(app.connect_rx.has_value());
    EXPECT_EQ(app.broker, nullptr);
    // A failed attempt returns before `start_journal`, so the journal is never asked for.
    EXPECT_TRUE(logger_paths_.empty());
}

TEST_F(MainLoopTest, ThreadEndingWithoutResultIsReportedOnce) {
    // The exception leaves the connection thread without a result to send. The channel just
    // closes, and `take_connection_result` must tell that from a reported failure.
    next_connection_ = []() -> Result<BrokerConnection> { throw std::runtime_error("boom"); };
    config_.broker.broker_type = BrokerType::Ibkr;
    App app = make();
    start_connect(app);
    EXPECT_EQ(app.status, "Connecting to IBKR…");
    wait_for_connection(app);
    EXPECT_EQ(app.status, "Connection thread died");
    EXPECT_FALSE(app.connect_rx.has_value());
}

TEST_F(MainLoopTest, StreamFailureKeepsNoBrokerButInstallsStateAndJournal) {
    auto broker = std::make_shared<FakeBroker>();
    next_connection_ = [&] {
        BrokerConnection c = connection_with_stream(broker);
        c.start_stream = []() -> Result<Receiver<BrokerEvent>> {
            return fail(CoreError::web_socket("closed before ACCOUNTS"));
        };
        return c;
    };
    App app = make();
    start_connect(app);
    wait_for_connection(app);
    EXPECT_EQ(app.status, "Stream failed: WebSocket error: closed before ACCOUNTS");
    // By the time the stream fails, `install_connection` has already taken over the state and the
    // label, so both stay. `app.broker` is set only once a stream is up.
    EXPECT_EQ(app.broker, nullptr);
    EXPECT_FALSE(app.events_rx.has_value());
    EXPECT_EQ(app.state.current_account_id(), "A1");
    EXPECT_EQ(app.broker_label, "dxtrade");
    // The journal starts after an installed connection whether or not its stream came up.
    EXPECT_EQ(logger_paths_, std::vector<std::filesystem::path>{dir_ / "orders.db"});
    EXPECT_TRUE(app.order_logger.has_value());
}

TEST_F(MainLoopTest, SuccessfulConnectInstallsBrokerStreamAndJournal) {
    auto broker = std::make_shared<FakeBroker>();
    next_connection_ = [&] { return connection_with_stream(broker); };
    App app = make();
    start_connect(app);
    wait_for_connection(app);
    // The label comes from the broker's own `broker_name()`, not from the configuration.
    EXPECT_EQ(app.status, "Connected to dxtrade");
    EXPECT_EQ(app.broker, broker);
    EXPECT_TRUE(app.events_rx.has_value());
    EXPECT_TRUE(app.order_logger.has_value());
}

// The connection result and every burst of news on the stream ring the wake-up, so an idle
// loop that sleeps on it hears of them at once; so does the end of the stream.
TEST_F(MainLoopTest, ChannelsRingTheWakeUpWhenNewsArrive) {
    auto broker = std::make_shared<FakeBroker>();
    next_connection_ = [&] { return connection_with_stream(broker); };
    // Shared and atomic because the connection thread may ring it while this thread reads it.
    auto rings = std::make_shared<std::atomic<int>>(0);
    services_.wake = [rings] { ++*rings; };
    App app = make();
    start_connect(app);
    // Waits without taking the result, so the ring has to come from its arrival and not from a
    // pass.
    for (int i = 0; i < 5000 && *rings == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(*rings, 1) << "the connection result";
    wait_for_connection(app);

    // The stream's own channel, without the connection thread's late goodbye in the count.
    BrokerConnection connection = connection_with_stream(broker);
    auto [result, taken] = make_channel<Result<BrokerConnection>>();
    result.send(std::move(connection));
    // Dropping the sender closes the channel, but the result queued before that can still be
    // received.
    result = Sender<Result<BrokerConnection>>();
    app.connect_rx = std::move(taken);
    take_connection_result(app);
    ASSERT_TRUE(app.events_rx.has_value());
    *rings = 0;
    // Two sends with no receive between them ring once, since the second finds news already
    // waiting. The pass below empties the channel, so the next send rings again and the count goes
    // from 1 to 2.
    events_.send(event::Heartbeat{});
    events_.send(event::Heartbeat{});
    EXPECT_EQ(*rings, 1) << "one ring for news waiting";
    (void)prepare_pass(app);
    events_.send(event::Heartbeat{});
    EXPECT_EQ(*rings, 2);
    (void)prepare_pass(app);
    // Drops the stream's sender, and the closing itself must ring: 2 becomes 3.
    events_ = Sender<BrokerEvent>();
    EXPECT_EQ(*rings, 3) << "the stream ended";
}

TEST_F(MainLoopTest, ANewSessionQuotesTheSymbolStillActiveAndShowsNotices) {
    auto broker = std::make_shared<FakeBroker>();
    next_connection_ = [&] { return connection_with_stream(broker); };
    App app = make();
    app.active_symbol = "AAPL";  // from before a reconnect
    start_connect(app);
    wait_for_connection(app);
    // `install_connection` subscribes the symbol once the stream is up; no pass has run yet, so
    // this one call comes from connecting.
    EXPECT_EQ(broker->calls, std::vector<std::string>{"subscribe_quotes AAPL"});

    // `drain_events` copies the text of a notice into the status line, where it replaces
    // "Connected to dxtrade".
    events_.send(event::Notice{"Market data for AAPL refused: TWS error 10168: not enabled"});
    (void)prepare_pass(app);
    EXPECT_EQ(app.status, "Market data for AAPL refused: TWS error 10168: not enabled");
}

TEST_F(MainLoopTest, TwoOrderEventsInOnePassBothReachTheOrdersTable) {
    auto broker = std::make_shared<FakeBroker>();
    next_connection_ = [&] { return connection_with_stream(broker); };
    App app = make();
    start_connect(app);
    wait_for_connection(app);

    // Both events are waiting when the pass starts. The second replaces the state's order list, so
    // c1 survives only because the orders of each event are remembered before the next one is
    // applied.
    events_.send(event::Orders{"A1", {order("c1", "WORKING", "2024-05-01T10:00:00")}});
    events_.send(event::Orders{"A1", {order("c2", "WORKING", "2024-05-01T10:00:01")}});
    prepare_pass(app);
    ASSERT_EQ(app.seen_orders.size(), 2u);

    // A later status of c1 alone replaces c1's row; c2 keeps its last known values.
    events_.send(event::Orders{"A1", {order("c1", "FILLED", "2024-05-01T10:00:02")}});
    events_.send(event::Orders{"A1", {order("c2", "CANCELED", "2024-05-01T10:00:03")}});
    prepare_pass(app);
    EXPECT_EQ(app.seen_orders.at("c1").order.status, "FILLED");
    EXPECT_EQ(app.seen_orders.at("c2").order.status, "CANCELED");
}

TEST(MergeOrders, KeepsVanishedOrdersAndDeduplicatesByChainId) {
    SeenOrders seen;
    const auto first = std::chrono::system_clock::time_point(std::chrono::seconds(1));
    const auto later = std::chrono::system_clock::time_point(std::chrono::seconds(9));
    // Has neither a chain id nor an order id, so there is no key to keep it under; the size below
    // stays 2.
    Order unkeyed;
    unkeyed.instrument = "X";
    merge_orders(seen, {order("c1", "WORKING", "t1"), order("c2", "WORKING", "t2"), unkeyed},
                 first);
    merge_orders(seen, {order("c1", "FILLED", "t3")}, later);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.at("c1").order.status, "FILLED");
    // An update replaces the order but keeps the time of its first sighting: second 1, not second
    // 9.
    EXPECT_EQ(seen.at("c1").first_seen, first);
    // The second list does not mention c2, which must leave its last known values alone.
    EXPECT_EQ(seen.at("c2").order.status, "WORKING");

    // Without a chain id, the order id serves as the key.
    Order by_id;
    by_id.order_id = "only-id";
    merge_orders(seen, {by_id}, later);
    EXPECT_TRUE(seen.contains("only-id"));
}

TEST(SortedOrders, NewestFirstByTransactionThenIssueTime) {
    SeenOrders seen;
    Order issue_only = order("b", "WORKING", "");
    // The helper always fills in the transaction time, so it is cleared here to leave the issue
    // time as the only one.
    issue_only.transaction_time.reset();
    issue_only.issue_time = "2024-05-01T09:30:00";
    Order no_time = order("c", "WORKING", "");
    no_time.transaction_time.reset();
    merge_orders(seen,
                 {order("a", "WORKING", "2024-05-01T09:00:00"), issue_only, no_time,
                  order("d", "WORKING", "2024-05-01T10:00:00")},
                 {});
    std::vector<std::string> keys;
    for (const Order* o : sorted_orders(seen)) {
        keys.push_back(*order_key(*o));
    }
    // d has 10:00, b falls back on its issue time of 09:30, a has 09:00, and c, with no time at
    // all, comes last.
    EXPECT_EQ(keys, (std::vector<std::string>{"d", "b", "a", "c"}));
}

TEST_F(MainLoopTest, SelectionRepairAfterTheLastPositionGoes) {
    App app = make();
    app.state.apply(event::Accounts{{account("A1"), account("A2")}, account("A1")});
    app.state.apply(event::Positions{"A1", {position("AAPL"), position("MSFT")}});
    // Row 1 is MSFT, the position that goes away below.
    app.positions_view = {1, 1};
    app.switcher_index = 5;

    // No earlier pass has recorded the selected item, so only the row rule applies: row 1 of a
    // table with one row becomes 0. Likewise switcher index 5 becomes 1 with two accounts.
    app.state.apply(event::Positions{"A1", {position("AAPL")}});
    prepare_pass(app);
    EXPECT_EQ(app.positions_view.selected, 0u);
    EXPECT_EQ(app.switcher_index, 1u);

    // A scroll offset left over from a longer table must go too: with no rows the whole view is
    // cleared, not just its selection.
    app.positions_view.offset = 3;
    app.state.apply(event::Positions{"A1", {}});
    prepare_pass(app);
    EXPECT_EQ(app.positions_view, TableView{});
}

// Orders re-sort newest first on every fill or cancel: the selection, and with it `x`'s
// target and the hotkeys' symbol, stays on the order, not on the row.
TEST_F(MainLoopTest, TheSelectionFollowsItsOrderWhenTheTableResorts) {
    App app = make();
    app.broker = std::make_shared<FakeBroker>();
    app.state.apply(event::Accounts{{account("A1")}, account("A1")});
    // Newest first puts c2 on row 0 and c1 on row 1.
    app.state.apply(event::Orders{"A1", {order("c1", "WORKING", "t1", "AAPL"),
                                         order("c2", "WORKING", "t2", "MSFT")}});
    app.orders_focused = true;
    app.orders_view.selected = 1;  // c1, the older
    prepare_pass(app);
    ASSERT_EQ(app.active_symbol, "AAPL");

    // The new order is the newest, so the rows become c3, c2, c1 and the selection goes with c1
    // from row 1 to row 2. The event lists c3 alone; the other two rows come from the remembered
    // orders.
    app.state.apply(event::Orders{"A1", {order("c3", "WORKING", "t3", "TSLA")}});
    prepare_pass(app);
    EXPECT_EQ(app.orders_view.selected, 2u);
    // The fill gives c1 the latest time, so the rows become c1, c3, c2 and the selection goes from
    // row 2 to row 0.
    app.state.apply(event::Orders{"A1", {order("c1", "FILLED", "t4", "AAPL")}});
    prepare_pass(app);
    EXPECT_EQ(app.orders_view.selected, 0u);
    EXPECT_EQ(app.active_symbol, "AAPL");
    EXPECT_EQ(app.status, "") << "nothing moved as far as the trader can tell";

    // Row 1 differs from the recorded row 0, so `follow_item` does not look for c1 again and
    // accepts the row as it is, which is c3 with TSLA.
    app.orders_view.selected = 1;  // the trader moves: the row is what they chose
    prepare_pass(app);
    EXPECT_EQ(app.orders_view.selected, 1u);
    EXPECT_EQ(app.active_symbol, "TSLA");
}

TEST_F(MainLoopTest, ASelectionWhoseItemIsGoneSaysWhereItLanded) {
    App app = make();
    app.broker = std::make_shared<FakeBroker>();
    app.state.apply(event::Accounts{{account("A1")}, account("A1")});
    app.state.apply(event::Positions{"A1", {position("AAPL"), position("MSFT")}});
    app.positions_view.selected = 1;
    // This pass records MSFT on row 1 as the selected item; the passes below compare the tables
    // with that record.
    prepare_pass(app);
    ASSERT_EQ(app.active_symbol, "MSFT");

    app.state.apply(event::Positions{"A1", {position("MSFT"), position("AAPL")}});
    prepare_pass(app);
    EXPECT_EQ(app.positions_view.selected, 0u) << "reordered: still MSFT";
    EXPECT_EQ(app.status, "");

    // MSFT was last recorded on row 0, where AAPL now stands. The row number does not change but
    // the symbol does, and that is what the status line must report.
    app.state.apply(event::Positions{"A1", {position("AAPL")}});  // MSFT closed and gone
    prepare_pass(app);
    EXPECT_EQ(app.positions_view.selected, 0u);
    EXPECT_EQ(app.active_symbol, "AAPL");
    EXPECT_EQ(app.status, "Selection moved to AAPL");
}

TEST_F(MainLoopTest, ActiveSymbolFollowsTheSelectedRow) {
    App app = make();
    auto broker = std::make_shared<FakeBroker>();
    app.broker = broker;
    app.state.apply(event::Accounts{{account("A1")}, account("A1")});
    app.state.apply(event::Positions{"A1", {position("AAPL"), position(std::nullopt)}});
    app.state.apply(event::Orders{"A1", {order("c1", "WORKING", "t", "TSLA")}});

    prepare_pass(app);
    EXPECT_EQ(app.active_symbol, std::nullopt);  // nothing selected yet

    app.positions_view.selected = 0;
    prepare_pass(app);
    EXPECT_EQ(app.active_symbol, "AAPL");
    prepare_pass(app);  // unchanged symbol: no second subscription
    EXPECT_EQ(broker->calls, std::vector<std::string>{"subscribe_quotes AAPL"});

    app.positions_view.selected = 1;  // a position without symbol keeps the old one
    prepare_pass(app);
    EXPECT_EQ(app.active_symbol, "AAPL");

    // The focused table decides: the positions table keeps its selection, but the symbol now comes
    // from row 0 of the orders.
    app.orders_focused = true;
    app.orders_view.selected = 0;
    prepare_pass(app);
    EXPECT_EQ(app.active_symbol, "TSLA");
    EXPECT_EQ(broker->calls.back(), "subscribe_quotes TSLA");
}

TEST_F(MainLoopTest, DropConnectionResetsEverythingButTheSettings) {
    App app = make();
    auto broker = std::make_shared<FakeBroker>();
    app.broker = broker;
    app.broker_label = "dxtrade";
    app.state.apply(event::Accounts{{account("A1")}, account("A1")});
    // Fills the remembered orders directly, so no pass has to run before the connection is
    // dropped.
    merge_orders(app.seen_orders, {order("c1", "WORKING", "t")}, {});
    app.positions_view = {2, 1};
    app.orders_focused = true;
    app.switcher_index = 3;
    app.active_symbol = "AAPL";
    app.mode = Mode::OrderEntry;
    app.order_form.symbol = "AAPL";

    drop_connection(app);
    // The test's own pointer keeps the fake alive after the app has let go of it, so its calls can
    // still be read.
    EXPECT_EQ(broker->calls, std::vector<std::string>{"disconnect"});
    EXPECT_EQ(app.broker, nullptr);
    EXPECT_EQ(app.status, "Disconnected");
    EXPECT_EQ(app.state.current_account_id(), std::nullopt);
    EXPECT_TRUE(app.seen_orders.empty());
    EXPECT_EQ(app.positions_view, TableView{});
    EXPECT_EQ(app.order_form, OrderForm{});
    EXPECT_EQ(app.active_symbol, std::nullopt);
    EXPECT_EQ(app.mode, Mode::Main);
    EXPECT_TRUE(app.broker_label.empty());
    // The focus and the switcher index outlive the connection, while the table views and the order
    // form go back to their defaults.
    EXPECT_TRUE(app.orders_focused);
    EXPECT_EQ(app.switcher_index, 3u);
}

TEST(HistoryWindow, FromIsNewYorkMidnight) {
    using namespace std::chrono;
    // 2025-01-15 15:00 UTC is 10:00 EST; midnight EST is 05:00 UTC.
    const auto winter = sys_days{year{2025} / 1 / 15} + hours{15};
    EXPECT_EQ(history_window(winter).first,
              duration_cast<milliseconds>((sys_days{year{2025} / 1 / 15} + hours{5})
                                              .time_since_epoch()).count());
    // The window ends at the given moment itself, in milliseconds since the epoch.
    EXPECT_EQ(history_window(winter).second,
              duration_cast<milliseconds>(winter.time_since_epoch()).count());
    // 2025-07-01 02:00 UTC is still 30 June in New York (EDT, UTC-4).
    const auto summer = sys_days{year{2025} / 7 / 1} + hours{2};
    // The window starts at 04:00 UTC on 30 June and is 22 hours long. Taking the date in UTC would
    // start it on 1 July, and the winter offset would start it an hour late.
    EXPECT_EQ(history_window(summer).first,
              duration_cast<milliseconds>((sys_days{year{2025} / 6 / 30} + hours{4})
                                              .time_since_epoch()).count());
}

}  // namespace
}  // namespace velquor::app

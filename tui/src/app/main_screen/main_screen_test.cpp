/*
 * Presses keys on the main screen against a fake broker and checks what the app shows, what it
 * holds and which calls the broker received, in order. Most tests connect the fake, put positions
 * or orders into the app, press a key and compare the status text. Where the main loop has a part
 * in the result, pass() runs one round of it. The clock stands still, so times and the history
 * window can be compared exactly.
 */
#include "app/main_screen/main_screen.hpp"

#include <atomic>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/config_form.hpp"
#include "app_fixture.hpp"
#include "screen_probe.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Key;
using term::KeyModifiers;
using Calls = std::vector<std::string>;

// 2025-01-15 15:00 UTC; New York midnight of that day is 05:00 UTC.
const auto kNow = std::chrono::sys_days{std::chrono::year{2025} / 1 / 15} + std::chrono::hours{15};
// From 05:00 to 15:00 UTC is ten hours, and the two numbers differ by 36,000,000 milliseconds.
constexpr const char* kHistoryCall = "request_order_history 1736917200000 1736953200000";

// Gives the symbols P0, P1 and so on, so that rows of a table can be told apart. A count of zero
// gives an empty table.
std::vector<Position> positions_named(std::size_t count) {
    std::vector<Position> list;
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(position(fmt::format("P{}", i), 1));
    }
    return list;
}

// Every test starts with the clock fixed at kNow, which makes the bounds of the history request
// and the time an order was first seen predictable.
class MainScreenTest : public AppFixture {
protected:
    MainScreenTest() {
        app->services.now = [] { return kNow; };
    }

    // Orders remembered the way the main loop remembers them.
    void remember(std::vector<Order> orders) {
        // Applying the event fills the account state only. The orders table counts its rows in
        // seen_orders, which the following pass fills.
        app->state.apply(event::Orders{"A1", std::move(orders)});
        pass();
    }
};

// One key press on a table of the given size. The row count and both selections belong to the
// table with the focus, and an empty optional means that no row is selected.
struct MoveCase {
    const char* name;
    std::size_t rows;
    bool orders_focused;
    std::optional<std::size_t> start;
    term::KeyEvent pressed;
    std::optional<std::size_t> expected;
};

// Arrow keys and their letters are run through the same cases. With three rows and no selection,
// down gives row 1 and up gives row 2, just as from row 0.
TEST_F(MainScreenTest, MovingTheSelectionWrapsAndTreatsNoSelectionAsTheFirstRow) {
    const MoveCase cases[] = {
        {"down with none selected", 3, false, std::nullopt, key(Key::Down), 1},
        {"up with none selected", 3, false, std::nullopt, key(Key::Up), 2},
        {"j with none selected", 3, false, std::nullopt, ch(U'j'), 1},
        {"k with none selected", 3, false, std::nullopt, ch(U'k'), 2},
        {"up from the first row", 3, false, 0, key(Key::Up), 2},
        {"down from the last row", 3, false, 2, key(Key::Down), 0},
        {"k from the last row", 3, false, 2, ch(U'k'), 1},
        {"j from the first row", 3, false, 0, ch(U'j'), 1},
        {"down in a one-row table", 1, false, std::nullopt, key(Key::Down), 0},
        {"up in a one-row table", 1, false, 0, key(Key::Up), 0},
        {"modifiers do not matter", 3, false, std::nullopt, key(Key::Down, KeyModifiers::Shift), 1},
        {"down in the orders table", 3, true, std::nullopt, key(Key::Down), 1},
        {"up in the orders table", 3, true, 0, ch(U'k'), 2},
        {"up in an empty table", 0, false, std::nullopt, key(Key::Up), std::nullopt},
        {"down in an empty table", 0, false, std::nullopt, key(Key::Down), std::nullopt},
        {"j in an empty table", 0, false, std::nullopt, ch(U'j'), std::nullopt},
        {"k in an empty orders table", 0, true, std::nullopt, ch(U'k'), std::nullopt},
    };
    connect_fake();
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Orders gather here from case to case. Left in place, those of an earlier case would
        // still count as rows in the one that needs an empty orders table.
        app->seen_orders.clear();
        // The table without the focus has rows and a selection that must not move.
        std::vector<Order> orders;
        // The row count of the case applies to the focused table, while the other one gets two
        // rows.
        const std::size_t order_rows = c.orders_focused ? c.rows : 2;
        for (std::size_t i = 0; i < order_rows; ++i) {
            orders.push_back(working_order(fmt::format("o{}", i), "X", fmt::format("t{}", i)));
        }
        merge_orders(app->seen_orders, orders, kNow);
        // Set directly, as only the number of rows matters to the movement under test.
        app->state.positions = positions_named(c.orders_focused ? 2 : c.rows);
        app->orders_focused = c.orders_focused;
        TableView& focused = c.orders_focused ? app->orders_view : app->positions_view;
        TableView& other = c.orders_focused ? app->positions_view : app->orders_view;
        focused.selected = c.start;
        // Row 1 is the last of the two rows, so a stray move in either direction would give 0 and
        // be noticed.
        other.selected = 1;

        EXPECT_FALSE(press(c.pressed));
        EXPECT_EQ(focused.selected, c.expected);
        EXPECT_EQ(other.selected, 1u);
        EXPECT_EQ(app->orders_focused, c.orders_focused);
    }
}

// The orders are given out of time order. Newest first they read NVDA at 11:00, TSLA at 10:00 and
// AMD at 09:00, so the first row is neither the first nor the last one entered.
TEST_F(MainScreenTest, TabSelectsTheNewestOrderAndASecondTabReturnsToTheSamePosition) {
    connect_fake();
    app->state.apply(event::Positions{"A1", {position("AAPL", 10), position("MSFT", 5)}});
    remember({working_order("c1", "TSLA", "2024-05-01T10:00:00"),
              working_order("c2", "NVDA", "2024-05-01T11:00:00"),
              working_order("c3", "AMD", "2024-05-01T09:00:00")});
    // From no selection the key goes to row 1, which is MSFT. The active symbol follows the
    // selection only in the next pass, so each check of it needs a pass before it.
    press(key(Key::Down));
    pass();
    ASSERT_EQ(app->active_symbol, "MSFT");

    press(key(Key::Tab));
    EXPECT_TRUE(app->orders_focused);
    EXPECT_EQ(app->orders_view.selected, 0u);
    pass();
    EXPECT_EQ(app->active_symbol, "NVDA");  // row 0 of the newest-first list

    // Moves to row 1 of the orders before leaving, so that the last check can tell a kept
    // selection from one set to the first row again.
    press(key(Key::Down));
    press(key(Key::Tab));
    EXPECT_FALSE(app->orders_focused);
    EXPECT_EQ(app->positions_view.selected, 1u);
    EXPECT_EQ(app->orders_view.selected, 1u);
    pass();
    EXPECT_EQ(app->active_symbol, "MSFT");

    // Back to a table that has a selection: it is kept, not reset to the first row.
    press(key(Key::Tab));
    EXPECT_EQ(app->orders_view.selected, 1u);
}

// With no rows there is nothing to select, yet the focus must still move, or Tab would be stuck at
// an empty table.
TEST_F(MainScreenTest, TabIntoAnEmptyTableOnlyMovesTheFocus) {
    connect_fake();
    app->state.apply(event::Positions{"A1", {position("AAPL", 10)}});
    press(key(Key::Tab));
    EXPECT_TRUE(app->orders_focused);
    EXPECT_EQ(app->orders_view.selected, std::nullopt);
    EXPECT_EQ(app->positions_view.selected, std::nullopt);

    // Emptied so that the way back meets a table without rows too. Shift+Tab is used for it and
    // acts like Tab, since modifiers are not looked at.
    app->state.positions.clear();
    press(key(Key::Tab, KeyModifiers::Shift));
    EXPECT_FALSE(app->orders_focused);
    EXPECT_EQ(app->positions_view.selected, std::nullopt);
}

// What is saved is set up first, in the config and in the credentials store, and differs from what
// the form still holds.
TEST_F(MainScreenTest, EscOpensTheConfigurationFormRebuiltFromConfigAndCredentials) {
    app->config.broker.base_url = "https://demo.example";
    app->config.account = AccountConfig{std::string("ACC-7"), true};
    ASSERT_TRUE(store.write_secret("velquor", "username", "alice"));
    ASSERT_TRUE(store.write_secret("velquor", "password", "s3cret"));
    // Leftovers of an earlier, unsaved opening.
    app->config_form.base_url = "https://edited";
    app->config_form.field = 3;
    app->config_form.message = "URL is required";

    EXPECT_FALSE(press(key(Key::Esc)));
    EXPECT_EQ(app->mode, Mode::ConfigEdit);
    // The whole form is compared. Members not set here, such as the focused field and the message,
    // must therefore be back at their defaults.
    ConfigForm expected;
    expected.base_url = "https://demo.example";
    expected.username = "alice";
    expected.password = "s3cret";
    expected.account = "ACC-7";
    expected.allow_live = true;
    EXPECT_EQ(app->config_form, expected);
}

// Goes through the three ways to find the starting row: the current account is in the list, it is
// not in the list, or there is none.
TEST_F(MainScreenTest, AccountKeyOpensTheSwitcherOnTheCurrentAccount) {
    connect_fake();
    app->state.accounts = {account("P0"), account("P1"), account("P2")};
    app->state.current = account("P2");
    press(ch(U'a'));
    EXPECT_EQ(app->mode, Mode::AccountSwitch);
    EXPECT_EQ(app->switcher_index, 2u);

    // Closes the switcher, so that the next key press is handled by the main screen again.
    press(key(Key::Esc));
    // An account that is not in the list puts the switcher on row 0 and not on the 2 left from the
    // opening before.
    app->state.current = account("ELSEWHERE");
    press(ch(U'a'));
    EXPECT_EQ(app->switcher_index, 0u);

    press(key(Key::Esc));
    app->state.current.reset();
    // A value other than 0 shows that the index is left alone when there is no current account.
    app->switcher_index = 1;
    press(ch(U'a'));
    EXPECT_EQ(app->mode, Mode::AccountSwitch);
    EXPECT_EQ(app->switcher_index, 1u);
}

TEST_F(MainScreenTest, AccountKeyWithoutAccountsSaysSo) {
    // The broker is set by hand instead of connecting the fake, so a broker is there while the
    // list of accounts is still empty.
    app->broker = broker;
    press(ch(U'a'));
    EXPECT_EQ(app->status, "No accounts available");
    EXPECT_EQ(app->mode, Mode::Main);
}

// The status is set to a known word before each press. A case that expects the same word back
// proves that the key wrote nothing.
TEST_F(MainScreenTest, CommandsWithoutABrokerOnlySaySo) {
    const struct {
        term::KeyEvent pressed;
        const char* status;
    } cases[] = {
        {ch(U'a'), "Not connected"},
        {ch(U'r'), "Not connected"},
        {ch(U'x'), "Not connected"},
        {ch(U'd'), "Not connected"},
        {ch(U'b'), "Not connected — press c to connect"},
        {ch(U's'), "Not connected — press c to connect"},
        // Hotkeys need a broker: with the default Shift+X binding nothing at all happens.
        {ch(U'X', KeyModifiers::Shift), "untouched"},
        {key(Key::Enter), "untouched"},
        {ch(U'5'), "untouched"},
    };
    // An account, a position and an active symbol are all there, so the lack of a broker is what
    // stops these keys.
    app->state.apply(event::Accounts{{account("A1")}, account("A1")});
    app->state.apply(event::Positions{"A1", {position("AAPL", 10)}});
    app->active_symbol = "AAPL";
    for (const auto& c : cases) {
        SCOPED_TRACE(term::describe_key(c.pressed));
        app->status = "untouched";
        EXPECT_FALSE(press(c.pressed));
        EXPECT_EQ(app->status, c.status);
        EXPECT_EQ(app->mode, Mode::Main);
    }
}

// The status names the chosen broker type, hence the setting before the key press.
TEST_F(MainScreenTest, ConnectStartsOneAttemptAndRefusesASecond) {
    app->config.broker.broker_type = BrokerType::Ibkr;
    EXPECT_FALSE(press(ch(U'c')));
    EXPECT_TRUE(app->connecting);
    EXPECT_TRUE(app->connect_rx.has_value());
    EXPECT_EQ(app->status, "Connecting to IBKR…");

    app->connect_rx.reset();  // so that a second attempt would show
    press(ch(U'c'));
    EXPECT_EQ(app->status, "Already connected — press d to disconnect");
    EXPECT_FALSE(app->connect_rx.has_value());

    // Now the other half of the condition is tried: no attempt is running, but a broker is held.
    // The answer is the same.
    app->connecting = false;
    app->broker = broker;
    press(ch(U'c'));
    EXPECT_EQ(app->status, "Already connected — press d to disconnect");
    EXPECT_FALSE(app->connect_rx.has_value());
}

TEST_F(MainScreenTest, DisconnectDuringAnAttemptIsImmediateAndDropsItsResult) {
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    // Shared with the connecting thread, which may still write to it after the test has left its
    // scope.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    app->services.connect = [released, finished](const Config&) -> Result<BrokerConnection> {
        released.wait();
        BrokerConnection connection;
        // A complete and successful result with an account of its own, so that taking it over by
        // mistake would show in the broker and in the current account.
        connection.broker = std::make_shared<FakeBroker>();
        connection.state.apply(event::Accounts{{account("LATE")}, account("LATE")});
        connection.start_stream = []() -> Result<Receiver<BrokerEvent>> {
            return make_channel<BrokerEvent>().second;
        };
        finished->store(true);
        return connection;
    };
    press(ch(U'c'));
    // The key press has returned although the attempt is still blocked, so connecting does not
    // hold up the screen.
    ASSERT_TRUE(app->connecting);
    ASSERT_NE(find_text(draw(), " CONNECTING… "), std::nullopt);

    press(ch(U'd'));
    EXPECT_FALSE(app->connecting);
    EXPECT_FALSE(app->connect_rx.has_value());
    EXPECT_EQ(app->status, "Disconnected");
    EXPECT_NE(find_text(draw(), " DISCONNECTED "), std::nullopt);

    release->set_value();
    // Waits at most about two seconds, in steps of a millisecond, for the attempt to end.
    for (int i = 0; i < 2000 && !finished->load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The flag is set just before the function returns, so a short wait more lets the result be
    // handed over before the pass looks for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pass();
    EXPECT_EQ(app->broker, nullptr);
    EXPECT_EQ(app->state.current_account_id(), std::nullopt);
    EXPECT_EQ(app->status, "Disconnected");
}

// The broker is told to disconnect before the app lets go of it; the test's own pointer keeps the
// fake alive for the check of its calls.
TEST_F(MainScreenTest, DisconnectReleasesAHeldBroker) {
    connect_fake();
    press(ch(U'd'));
    EXPECT_EQ(broker->calls, Calls{"disconnect"});
    EXPECT_EQ(app->broker, nullptr);
    EXPECT_EQ(app->status, "Disconnected");
}

// The order of the calls matters: positions, then open orders, then the history from New York
// midnight to now.
TEST_F(MainScreenTest, RefreshAppliesPositionsAndOrdersAndAsksForTheDaysHistory) {
    connect_fake();
    broker->positions_result = std::vector<Position>{position("AAPL", 10)};
    broker->open_orders_result =
        std::vector<Order>{working_order("c1", "AAPL", "2025-01-15T14:00:00")};
    press(ch(U'r'));
    EXPECT_EQ(broker->calls, (Calls{"fetch_positions", "fetch_open_orders", kHistoryCall}));
    EXPECT_EQ(app->state.positions, std::vector<Position>{position("AAPL", 10)});
    ASSERT_TRUE(app->seen_orders.contains("c1"));
    // Equal to the fixed clock, as the refresh itself remembers the orders and does not wait for
    // the next pass.
    EXPECT_EQ(app->seen_orders.at("c1").first_seen, kNow);
    EXPECT_EQ(app->status, "Refreshed");
}

// The stream holds the lists; its fetches answer nothing of use. Applying their empty lists
// showed a flat account until the next change.
TEST_F(MainScreenTest, RefreshKeepsTheListsOfABackendWhoseStreamHoldsThem) {
    broker->abilities.lists_from_stream = true;
    connect_fake();
    app->state.apply(event::Positions{"A1", {position("AAPL", 10)}});
    deliver_orders({working_order("c1", "AAPL", "t1")});
    press(ch(U'r'));
    // Neither list is fetched, but the history is still requested, because only the lists come
    // from the stream.
    EXPECT_EQ(broker->calls, (Calls{kHistoryCall}));
    EXPECT_EQ(app->state.positions, std::vector<Position>{position("AAPL", 10)});
    EXPECT_EQ(app->state.ledger.position("AAPL"), 10);
    EXPECT_EQ(app->state.ledger.cancellable(), std::vector<std::string>{"c1"});
    EXPECT_EQ(app->status, "Refreshed");
}

// Each case makes one of the three requests fail. The calls show where the refresh stopped, and
// the position left shows whether the new list was applied. A failing history request stops
// nothing: all calls are made and the status is "Refreshed".
TEST_F(MainScreenTest, RefreshStopsAtTheFirstFailingFetch) {
    const auto down = fail(CoreError::http("503 Service Unavailable"));
    const struct {
        const char* name;
        bool positions_fail;
        bool orders_fail;
        bool history_fail;
        Calls calls;
        const char* status;
        const char* positions_after;
        bool order_remembered;
    } cases[] = {
        {"positions fail",
         true,
         false,
         false,
         {"fetch_positions"},
         "Refresh error: HTTP error: 503 Service Unavailable",
         "OLD",
         false},
        {"orders fail",
         false,
         true,
         false,
         {"fetch_positions", "fetch_open_orders"},
         "Refresh error: HTTP error: 503 Service Unavailable",
         "NEW",
         false},
        {"history fails",
         false,
         false,
         true,
         {"fetch_positions", "fetch_open_orders", kHistoryCall},
         "Refreshed",
         "NEW",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case starts with an empty list of calls and without the failures set
        // before. It has to be in place before it is connected.
        broker = std::make_shared<FakeBroker>();
        connect_fake();
        // Order c9 comes up in more than one case, so one remembered earlier must not count for
        // this one.
        app->seen_orders.clear();
        // The known starting point: OLD stays when the positions request fails and gives way to
        // NEW when it succeeds.
        app->state.apply(event::Positions{"A1", {position("OLD", 1)}});
        if (c.positions_fail) {
            broker->positions_result = down;
        } else {
            broker->positions_result = std::vector<Position>{position("NEW", 2)};
        }
        if (c.orders_fail) {
            broker->open_orders_result = down;
        } else {
            broker->open_orders_result = std::vector<Order>{working_order("c9", "NEW", "t")};
        }
        if (c.history_fail) {
            broker->history_result = down;
        }
        press(ch(U'r'));
        EXPECT_EQ(broker->calls, c.calls);
        EXPECT_EQ(app->status, c.status);
        ASSERT_EQ(app->state.positions.size(), 1u);
        EXPECT_EQ(app->state.positions[0].symbol, c.positions_after);
        EXPECT_EQ(app->seen_orders.contains("c9"), c.order_remembered);
    }
}

// Builds a position in which the symbol, the uid and the position code can each be missing.
// Without a code the position key is left as the helper made it.
Position keyed_position(std::optional<std::string> symbol, std::optional<std::string> uid,
                        std::optional<std::string> code) {
    Position p = position(std::move(symbol), 5, std::move(uid));
    if (code) {
        p.position_key = PositionKey{std::nullopt, std::move(code)};
    }
    return p;
}

// The expected call names the id first and the symbol second. The id is the uid, else the position
// code, else empty, which leaves two spaces in a row. A missing symbol is replaced by the code,
// but an empty one is refused even when a code is there.
TEST_F(MainScreenTest, CloseOnThePositionsTable) {
    const auto refused = fail(CoreError::http("position locked"));
    const struct {
        const char* name;
        std::vector<Position> positions;
        std::optional<std::size_t> selected;
        bool broker_fails;
        Calls calls;
        const char* status;
    } cases[] = {
        {"no selection acts on the first row",
         {keyed_position("AAPL", "u-1", "PC-1"), keyed_position("MSFT", "u-2", std::nullopt)},
         std::nullopt,
         false,
         {"close_position u-1 AAPL"},
         "Closing AAPL"},
        {"the selected row",
         {keyed_position("AAPL", "u-1", std::nullopt), keyed_position("MSFT", "u-2", std::nullopt)},
         1,
         false,
         {"close_position u-2 MSFT"},
         "Closing MSFT"},
        {"no positions", {}, std::nullopt, false, {}, "No position selected — use ↑↓ to select"},
        {"no symbol and no key",
         {keyed_position(std::nullopt, "u-1", std::nullopt)},
         0,
         false,
         {},
         "No symbol for position"},
        {"an empty symbol",
         {keyed_position("", "u-1", "PC-1")},
         0,
         false,
         {},
         "No symbol for position"},
        {"the position code stands in for the symbol",
         {keyed_position(std::nullopt, std::nullopt, "PC-1")},
         0,
         false,
         {"close_position PC-1 PC-1"},
         "Closing PC-1"},
        {"the position code when there is no uid",
         {keyed_position("TSLA", std::nullopt, "PC-3")},
         0,
         false,
         {"close_position PC-3 TSLA"},
         "Closing TSLA"},
        {"neither uid nor code",
         {keyed_position("TSLA", std::nullopt, std::nullopt)},
         0,
         false,
         {"close_position  TSLA"},
         "Closing TSLA"},
        {"a broker failure",
         {keyed_position("AAPL", "u-1", std::nullopt)},
         0,
         true,
         {"close_position u-1 AAPL"},
         "Close error: HTTP error: position locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker = std::make_shared<FakeBroker>();
        // The broker's own reply must not show up: the status expected after a success is built
        // from the symbol alone.
        broker->close_result = std::string("closed, id 77");
        if (c.broker_fails) {
            broker->close_result = refused;
        }
        app->state = AccountState(AccountState::TraceSink{});  // no close in flight
        connect_fake();
        app->state.apply(event::Positions{"A1", c.positions});
        // Set directly, without pressing keys, so that the case without a selection can be tried
        // as well.
        app->positions_view.selected = c.selected;
        press(ch(U'x'));
        EXPECT_EQ(broker->calls, c.calls);
        EXPECT_EQ(app->status, c.status);
    }
}

// Both ids are overwritten after the order is made, so a missing one is really absent and not an
// empty text.
Order order_keyed(std::optional<std::string> chain, std::optional<std::string> id,
                  std::string status, std::string time) {
    Order o = working_order("", "AAPL", std::move(time), std::move(status));
    o.order_chain_id = std::move(chain);
    o.order_id = std::move(id);
    return o;
}

// An order is named by its chain id, and by its order id only when the chain id is absent. An
// empty chain id does not fall back: the case with "" and o-5 ends in "No order ID". Finished
// statuses are compared letter by letter, so "Canceled" is still sent while "CANCELED" is not.
TEST_F(MainScreenTest, CancelOnTheOrdersTable) {
    const struct {
        const char* name;
        std::vector<Order> orders;
        std::optional<std::size_t> selected;
        bool with_account;
        bool broker_fails;
        Calls calls;
        const char* status;
    } cases[] = {
        {"a canceled order is not sent",
         {order_keyed("c1", "o1", "CANCELED", "t1")},
         0,
         true,
         false,
         {},
         "Order already CANCELED"},
        {"every finished status",
         {order_keyed("c1", "o1", "EXPIRED", "t1")},
         0,
         true,
         false,
         {},
         "Order already EXPIRED"},
        {"the same word in other letters is sent",
         {order_keyed("c1", "o1", "Canceled", "t1")},
         0,
         true,
         false,
         {"cancel_order A1 c1"},
         "Cancelling c1"},
        {"no selection acts on the newest order",
         {order_keyed("old", "o1", "WORKING", "t1"), order_keyed("new", "o2", "WORKING", "t2")},
         std::nullopt,
         true,
         false,
         {"cancel_order A1 new"},
         "Cancelling new"},
        {"the selected row of the newest-first list",
         {order_keyed("old", "o1", "WORKING", "t1"), order_keyed("new", "o2", "WORKING", "t2")},
         1,
         true,
         false,
         {"cancel_order A1 old"},
         "Cancelling old"},
        {"the order id without a chain id",
         {order_keyed(std::nullopt, "o-5", "WORKING", "t1")},
         0,
         true,
         false,
         {"cancel_order A1 o-5"},
         "Cancelling o-5"},
        {"an empty order key",
         {order_keyed("", "o-5", "WORKING", "t1")},
         0,
         true,
         false,
         {},
         "No order ID"},
        {"no current account",
         {order_keyed("c1", "o1", "WORKING", "t1")},
         0,
         false,
         false,
         {"cancel_order  c1"},
         "Cancelling c1"},
        {"no orders", {}, std::nullopt, true, false, {}, "No order selected — use ↑↓ to select"},
        {"a broker failure",
         {order_keyed("c1", "o1", "WORKING", "t1")},
         0,
         true,
         true,
         {"cancel_order A1 c1"},
         "Cancel error: HTTP error: too late"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker = std::make_shared<FakeBroker>();
        if (c.broker_fails) {
            broker->cancel_result = fail(CoreError::http("too late"));
        }
        connect_fake();
        // Done after connecting, which sets up the account A1. The call is then sent with an empty
        // account id, seen as two spaces in the expected text.
        if (!c.with_account) {
            app->state.current.reset();
        }
        app->seen_orders.clear();
        // Filled directly, so no pass is needed before the key press. The times t1 and t2 decide
        // the order of the rows, with t2 on top.
        merge_orders(app->seen_orders, c.orders, kNow);
        app->orders_focused = true;
        app->orders_view.selected = c.selected;
        press(ch(U'x'));
        EXPECT_EQ(broker->calls, c.calls);
        EXPECT_EQ(app->status, c.status);
        // Asking for a cancel removes no row, whatever the outcome.
        EXPECT_EQ(app->seen_orders.size(), c.orders.size());
    }
}

// The two letters differ by case only: one is a built-in key, while the other matches none and so
// is free for a binding.
TEST_F(MainScreenTest, LowerCaseQQuitsWhileUpperCaseQGoesToTheHotkeys) {
    connect_fake();
    app->state.apply(event::Positions{"A1", {position("AAPL", 10, std::string("u-1"))}});
    app->active_symbol = "AAPL";
    // Replaces the bindings with a single one, so that the close that follows can only come from
    // it.
    app->config.hotkeys = {{std::nullopt, std::nullopt, "Shift+Q", "close_position"}};

    EXPECT_FALSE(press(ch(U'Q', KeyModifiers::Shift)));
    EXPECT_EQ(broker->calls, Calls{"close_position u-1 AAPL"});
    EXPECT_EQ(app->status, "Closing AAPL");

    EXPECT_TRUE(press(ch(U'q')));
    // A modifier does not keep the letter from quitting.
    EXPECT_TRUE(press(ch(U'q', KeyModifiers::Ctrl)));
    // Still the one close from before: quitting sends nothing to the broker by itself.
    EXPECT_EQ(broker->calls.size(), 1u);
}

}  // namespace
}  // namespace velquor::app

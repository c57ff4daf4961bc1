/*
 * Drives the switcher through key presses against a fake broker and checks the broker's recorded
 * calls, the app's mode and status, and the orders it remembers. The fixture lists a paper
 * account, a live one and one whose kind is unknown, with the paper account current and one order
 * already remembered. A fixed clock makes the history request predictable. The longest test feeds
 * broker events through a channel to see which account's orders are kept across switches.
 */
#include "app/account_switcher/account_switcher.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "screen_probe.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Key;
using Calls = std::vector<std::string>;

// 2025-01-15 15:00 UTC; New York midnight of that day is 05:00 UTC.
const auto kNow = std::chrono::sys_days{std::chrono::year{2025} / 1 / 15} + std::chrono::hours{15};
// The two bounds are in milliseconds: New York midnight, 05:00 UTC, and kNow, 15:00 UTC, ten hours
// or 36000000 ms apart.
constexpr const char* kHistoryCall = "request_order_history 1736917200000 1736953200000";

class AccountSwitcherTest : public AppFixture {
protected:
    AccountSwitcherTest() {
        app->services.now = [] { return kNow; };
        connect_fake();
        app->state.apply(event::Accounts{
            {account("P1", true), account("L2", false), account("U3", std::nullopt)},
            account("P1", true)});
        // Put straight into the remembered orders, so a test can tell whether a switch cleared
        // them.
        merge_orders(app->seen_orders, {working_order("c1", "AAPL", "t1")}, kNow);
    }

    // Opens the switcher with a and moves the highlight to `row` with ↓.
    void open_on(std::size_t row) {
        press(ch(U'a'));
        ASSERT_EQ(app->mode, Mode::AccountSwitch);
        // The Down presses are counted from row 0, so the helper works only while the switcher
        // opens on the first account.
        ASSERT_EQ(app->switcher_index, 0u);
        for (std::size_t i = 0; i < row; ++i) {
            press(key(Key::Down));
        }
    }
};

TEST_F(AccountSwitcherTest, HighlightWrapsBothWays) {
    press(ch(U'a'));
    std::vector<std::size_t> seen;
    for (const auto& pressed : {key(Key::Up), ch(U'k'), key(Key::Down), ch(U'j'), ch(U'j')}) {
        press(pressed);
        seen.push_back(app->switcher_index);
    }
    // From row 0 of three: Up wraps to 2, k gives 1, Down 2, j wraps to 0 and j gives 1.
    EXPECT_EQ(seen, (std::vector<std::size_t>{2, 1, 2, 0, 1}));
    EXPECT_EQ(app->mode, Mode::AccountSwitch);
}

// Enter is covered as well: index 0 is already past the end of an empty list, so the switch
// returns before the mode or the broker is touched.
TEST_F(AccountSwitcherTest, MovingInAnEmptyListDoesNothing) {
    app->mode = Mode::AccountSwitch;
    app->state.accounts.clear();
    app->switcher_index = 0;
    press({key(Key::Up), ch(U'j'), key(Key::Enter)});
    EXPECT_EQ(app->switcher_index, 0u);
    EXPECT_EQ(app->mode, Mode::AccountSwitch);
    EXPECT_TRUE(broker->calls.empty());
}

// A capital Q is a different character from q and must not close the popup. The second round also
// shows that reopening starts at the current account again, not at the row left highlighted.
TEST_F(AccountSwitcherTest, EscAndQCloseOtherKeysDoNothing) {
    for (const auto& closing : {key(Key::Esc), ch(U'q')}) {
        open_on(1);
        for (const auto& ignored :
             {ch(U'x'), ch(U'Q', term::KeyModifiers::Shift), key(Key::Left), key(Key::Tab)}) {
            press(ignored);
        }
        EXPECT_EQ(app->mode, Mode::AccountSwitch);
        EXPECT_EQ(app->switcher_index, 1u);
        press(closing);
        EXPECT_EQ(app->mode, Mode::Main);
    }
    EXPECT_TRUE(broker->calls.empty());
}

// Rows 0, 1 and 2 are the paper, live and unknown accounts. Only the paper one may be chosen
// without allow_live, whether the account section is missing or merely says false.
TEST_F(AccountSwitcherTest, LiveAccountGuard) {
    const struct {
        const char* name;
        std::optional<AccountConfig> section;
        std::size_t row;
        bool switches;
    } cases[] = {
        {"paper account, no account section", std::nullopt, 0, true},
        {"live account, no account section", std::nullopt, 1, false},
        {"live account, allow_live false", AccountConfig{std::nullopt, false}, 1, false},
        {"unknown paper flag counts as live", AccountConfig{std::string("X"), false}, 2, false},
        {"live account, allow_live true", AccountConfig{std::nullopt, true}, 1, true},
        {"unknown paper flag, allow_live true", AccountConfig{std::nullopt, true}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // App and broker are shared by all the cases, so what the previous one left behind is
        // wiped first.
        broker->calls.clear();
        app->config.account = c.section;
        app->status.clear();
        open_on(c.row);
        const std::string id = app->state.accounts[c.row].id;
        press(key(Key::Enter));
        if (c.switches) {
            // Exact equality also fixes the order: the switch comes first, then the history
            // request.
            EXPECT_EQ(broker->calls, (Calls{"switch_account " + id, kHistoryCall}));
            EXPECT_EQ(app->mode, Mode::Main);
            EXPECT_EQ(app->status, "Switching to " + id);
        } else {
            EXPECT_TRUE(broker->calls.empty());
            EXPECT_EQ(app->mode, Mode::AccountSwitch);
            EXPECT_EQ(app->status,
                      "Blocked: " + id + " is a live account (enable allow_live to trade live)");
            // A blocked switch leaves the popup open; it has to be closed before the next case can
            // open it afresh.
            press(key(Key::Esc));
            EXPECT_EQ(app->mode, Mode::Main);
        }
    }
}

// Row 0 is the account already in use; choosing it again still goes to the broker and empties the
// table. The order from the fixture was never in the account state's list, so the next pass does
// not bring it back.
TEST_F(AccountSwitcherTest, SuccessfulSwitchStartsTheOrdersTableOver) {
    open_on(0);
    press(key(Key::Enter));
    EXPECT_TRUE(app->seen_orders.empty());
    EXPECT_EQ(broker->calls, (Calls{"switch_account P1", kHistoryCall}));
    pass();
    EXPECT_NE(find_text(draw(), " Orders (0) "), std::nullopt);
}

// The chain serves as the key under which the order is remembered, so the tests below can name
// orders by it.
Order order_of(std::string account_id, std::string chain) {
    Order o = working_order(std::move(chain), "AAPL", "t1");
    o.account = std::move(account_id);
    return o;
}

// Keys come in the container's iteration order, which the expected lists below have to match.
std::vector<std::string> remembered_keys(const App& app) {
    std::vector<std::string> keys;
    for (const auto& [key, seen] : app.seen_orders) {
        keys.push_back(key);
    }
    return keys;
}

// The previous account's orders outlive the switch in the account state's list, in orders
// events still queued before the server's switch message (DXtrade), and in an order stream
// and an open-order fetch that are not per account (IBKR).
TEST_F(AccountSwitcherTest, OrdersOfThePreviousAccountStayOutUntilSwitchedBack) {
    auto [events, receiver] = make_channel<BrokerEvent>();
    app->events_rx = std::move(receiver);
    // L2 is a live account; without allow_live the Enter below would be blocked.
    app->config.account = AccountConfig{std::nullopt, true};
    // Drops the fixture's own order, so that the lists below name only orders from this test.
    app->seen_orders.clear();
    app->state.apply(event::Orders{"P1", {order_of("P1", "p1-a")}});
    pass();
    ASSERT_EQ(remembered_keys(*app), Calls{"p1-a"});

    open_on(1);
    press(key(Key::Enter));
    ASSERT_EQ(app->status, "Switching to L2");
    pass();
    // p1-a is still in the account state's list, yet this pass must not pick it up again.
    EXPECT_TRUE(remembered_keys(*app).empty());

    // The event names P1 but carries an order of each account. Only l2-a may stay, so the account
    // on the order decides, not the one on the event.
    events.send(event::Orders{"P1", {order_of("P1", "p1-b"), order_of("L2", "l2-a")}});
    pass();
    EXPECT_EQ(remembered_keys(*app), Calls{"l2-a"});

    events.send(event::AccountSwitched{"L2"});
    events.send(event::Orders{"L2", {order_of("L2", "l2-b")}});
    pass();
    // l2-a is missing from the latest event and still remembered: new orders are added to the
    // earlier ones, not put in their place.
    EXPECT_EQ(remembered_keys(*app), (Calls{"l2-a", "l2-b"}));
    EXPECT_NE(find_text(draw(), " Orders (2) "), std::nullopt);

    press({ch(U'a'), key(Key::Up), key(Key::Enter)});  // the switcher opens on L2
    ASSERT_EQ(app->status, "Switching to P1");
    pass();
    EXPECT_TRUE(remembered_keys(*app).empty());
    events.send(event::AccountSwitched{"P1"});
    // Now the roles are reversed: p1-a, kept out before, is accepted again and l2-c is not.
    events.send(event::Orders{"P1", {order_of("P1", "p1-a"), order_of("L2", "l2-c")}});
    pass();
    EXPECT_EQ(remembered_keys(*app), Calls{"p1-a"});

    // An order naming no account, or one the login does not list, cannot be told apart.
    events.send(event::Orders{"P1", {order_of("Z9", "z9-a"), working_order("none", "MSFT", "t2")}});
    pass();
    // Both doubtful orders are kept and join p1-a; hiding an order that might belong to the
    // account would be the worse mistake.
    EXPECT_EQ(remembered_keys(*app), (Calls{"none", "p1-a", "z9-a"}));
}

// A refused switch must stop before the history request and keep the remembered order. A refused
// history request must not undo or hide a switch that succeeded.
TEST_F(AccountSwitcherTest, FailuresOfTheSwitchAndOfTheHistoryRequest) {
    broker->switch_result = fail(CoreError::http("403 Forbidden"));
    open_on(0);
    press(key(Key::Enter));
    EXPECT_EQ(app->status, "Switch error: HTTP error: 403 Forbidden");
    EXPECT_EQ(app->mode, Mode::Main);
    EXPECT_EQ(broker->calls, Calls{"switch_account P1"});
    EXPECT_EQ(app->seen_orders.size(), 1u);

    broker->calls.clear();
    // An empty result stands for success, so only the history request fails in this half.
    broker->switch_result = {};
    broker->history_result = fail(CoreError::http("500"));
    open_on(0);
    press(key(Key::Enter));
    EXPECT_EQ(app->status, "Switching to P1");
    EXPECT_EQ(app->mode, Mode::Main);
    EXPECT_EQ(broker->calls, (Calls{"switch_account P1", kHistoryCall}));
}

// The broker goes away while the popup is open. Enter must then return before it changes the mode
// or the status.
TEST_F(AccountSwitcherTest, EnterWithoutABrokerDoesNothing) {
    open_on(0);
    app->broker.reset();
    app->status = "untouched";
    press(key(Key::Enter));
    EXPECT_EQ(app->mode, Mode::AccountSwitch);
    EXPECT_EQ(app->status, "untouched");
    EXPECT_TRUE(broker->calls.empty());
}

// The list does not scroll, so the highlight can sit on an account that is not drawn. Enter goes
// by the index and must still reach it.
TEST_F(AccountSwitcherTest, AccountsBeyondTheVisibleRowsCanStillBeChosen) {
    std::vector<AccountInfo> many;
    for (int i = 0; i < 30; ++i) {
        many.push_back(account(fmt::format("ACC{:02}", i)));
    }
    app->state.apply(event::Accounts{many, many[0]});
    open_on(0);
    // One step up from row 0 wraps to the last of the 30 accounts.
    press(key(Key::Up));
    EXPECT_EQ(app->switcher_index, 29u);

    // On a 20-row console the popup's inner area holds 18 lines: 17 accounts and the help.
    const auto screen = draw(80, 20);
    EXPECT_NE(find_text(screen, "ACC16 · ACC16 · PAPER"), std::nullopt);
    EXPECT_EQ(find_text(screen, "ACC17"), std::nullopt);
    EXPECT_EQ(find_text(screen, "ACC29"), std::nullopt);
    EXPECT_NE(find_text(screen, " ↑↓:select  Enter:switch  Esc:cancel"), std::nullopt);

    press(key(Key::Enter));
    EXPECT_EQ(broker->calls, (Calls{"switch_account ACC29", kHistoryCall}));
}

}  // namespace
}  // namespace velquor::app

/*
 * Feeds hand-built broker events to an `AccountState` and compares its public fields, and often
 * the exact trace text, with the expected outcome. Small builders fill just the fields a test
 * cares about. The fixture owns a state whose sink appends to `lines`; a test applies events in
 * arrival order, usually clears the lines its set-up produced, then checks what the last events
 * did. A derived fixture adds a clock the test can move. Table tests build a fresh state per row,
 * so rows cannot influence one another. The order of events inside a test matters: the same list
 * is held, installed or dropped depending on which account is current when it arrives.
 */
#include "state/account_state.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diag/debug_log.hpp"

namespace velquor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets only the id, so two accounts built from the same id compare equal and can serve as expected
// values.
AccountInfo account(std::string id) {
    AccountInfo a;
    a.id = std::move(id);
    return a;
}

// The default status is not "REJECTED"; the rejection tests depend on that, because matching by
// symbol only marks orders that already have that status.
Order order(std::string id, std::string symbol = "AAPL", std::string status = "WORKING") {
    Order o;
    o.order_id = std::move(id);
    o.instrument = std::move(symbol);
    o.status = std::move(status);
    return o;
}

// With one argument the position has an instrument id but no symbol, which is the case where the
// state has to look the symbol up. Passing a symbol as well gives a position that needs no lookup.
Position position(std::optional<std::string> instrument_id,
                  std::optional<std::string> symbol = std::nullopt) {
    Position p;
    p.position_key = PositionKey{std::move(instrument_id), std::nullopt};
    p.symbol = std::move(symbol);
    return p;
}

Instrument instrument(std::optional<std::string> id, std::optional<std::string> symbol) {
    Instrument i;
    i.id = std::move(id);
    i.symbol = std::move(symbol);
    return i;
}

// Absent arguments stay `nullopt`, meaning "this update says nothing about the field", which is
// different from zero when updates are merged.
PriceQuote quote(std::string symbol, std::optional<double> bid, std::optional<double> ask,
                 std::optional<double> last, std::optional<std::int64_t> timestamp = std::nullopt,
                 std::optional<std::int64_t> volume = std::nullopt) {
    return PriceQuote{std::move(symbol), bid, ask, last, timestamp, volume, std::nullopt};
}

ShortLocateRequest locate(std::string id, std::string symbol, std::int64_t quantity) {
    ShortLocateRequest r;
    r.id = std::move(id);
    r.symbol = std::move(symbol);
    r.requested_quantity = quantity;
    return r;
}

AccountMetrics metrics_with_equity(double equity) {
    AccountMetrics m;
    m.equity = equity;
    return m;
}

// Records every trace line so its exact text can be checked.
class AccountStateTest : public ::testing::Test {
protected:
    // Declared before `state` because the sink writes into it: members are built in declaration
    // order and destroyed in reverse, so the vector exists for as long as the state that refers to
    // it.
    std::vector<std::string> lines;
    AccountState state{[this](std::string_view line) { lines.emplace_back(line); }};

    // Moves the event in, so fixture tests run the rvalue overload of `apply`. The copying
    // overload is used where a test passes a const event straight to a state.
    void apply(BrokerEvent event) { state.apply(std::move(event)); }

    // Makes `id` current with accounts 7 and 8 listed, then forgets the lines that produced.
    void make_current(const std::string& id) {
        // The list always holds 7 and 8, while the current account is passed separately. With "7"
        // or "8" the other one remains a known account that a later `AccountSwitched` can find.
        apply(event::Accounts{{account("7"), account("8")}, account(id)});
        lines.clear();
    }

    // Needs a current account, since it dereferences `state.current`; call `make_current` first.
    // The events carry the current id, so the lists are installed rather than dropped. The equity
    // of 100 lands both in `metrics` and in `metrics_cache`, and later tests rely on the cached
    // copy.
    void fill_current_account() {
        apply(event::Orders{state.current->id, {order("1"), order("2")}});
        apply(event::Positions{state.current->id, {position("42", "AAPL")}});
        apply(event::AccountMetrics{state.current->id, metrics_with_equity(100)});
        lines.clear();
    }
};

TEST(AccountStateNew, StartsDisconnectedAndEmpty) {
    const AccountState state;
    EXPECT_EQ(state.status, "Disconnected");
    EXPECT_FALSE(state.connected);
    EXPECT_FALSE(state.metrics.has_value());
    EXPECT_FALSE(state.current.has_value());
    EXPECT_THAT(state.accounts, IsEmpty());
    EXPECT_THAT(state.positions, IsEmpty());
    EXPECT_THAT(state.orders, IsEmpty());
    EXPECT_THAT(state.instruments, IsEmpty());
    EXPECT_THAT(state.destinations, IsEmpty());
    EXPECT_THAT(state.requests, IsEmpty());
    EXPECT_THAT(state.quotes, IsEmpty());
    EXPECT_THAT(state.metrics_cache, IsEmpty());
    EXPECT_THAT(state.default_routes, IsEmpty());
    EXPECT_THAT(state.user_settings, IsEmpty());
    EXPECT_THAT(state.held_positions, IsEmpty());
    EXPECT_THAT(state.held_orders, IsEmpty());
    EXPECT_THAT(state.books, IsEmpty());
    EXPECT_THAT(state.tapes, IsEmpty());
    EXPECT_THAT(state.price_histories, IsEmpty());
    EXPECT_EQ(state.current_account_id(), std::nullopt);
}

// --- Lists that arrive before the current account is known ---

TEST_F(AccountStateTest, OrdersBeforeAnyAccountAreHeldAndInstalledByAccounts) {
    // No account is current yet, so the list goes to `held_orders` under its own account id and
    // `orders` stays empty.
    apply(event::Orders{"7", {order("1"), order("2")}});
    EXPECT_THAT(state.orders, IsEmpty());
    ASSERT_EQ(state.held_orders.count("7"), 1u);

    apply(event::Accounts{{account("7"), account("8")}, account("7")});

    EXPECT_EQ(state.orders, (std::vector{order("1"), order("2")}));
    EXPECT_THAT(state.held_orders, IsEmpty());
    // The exact match also shows that holding the orders wrote no line of its own, and that no
    // line about positions appears when none were held for the account.
    EXPECT_THAT(lines, ElementsAre(
                           "[state] ACCOUNTS: old_current=None new_current=Some(\"7\") available=2",
                           "[state] Account changed — metrics_cached=false",
                           "[state] Applying 2 buffered orders for account 7"));
}

TEST_F(AccountStateTest, HeldPositionsGetSymbolsFromInstrumentsWhenInstalled) {
    // Instruments go in first because the symbol lookup can only use those already stored.
    apply(event::Instruments{{instrument("42", "AAPL")}});
    // Three cases in one list: 42 has an instrument and gets "AAPL", 99 has none and stays without
    // a symbol, and the last also has id 42 but brings its own "MSFT", which the lookup must not
    // overwrite.
    apply(event::Positions{"7", {position("42"), position("99"), position("42", "MSFT")}});
    apply(event::Orders{"7", {order("1")}});
    lines.clear();

    apply(event::Accounts{{account("7")}, account("7")});

    ASSERT_EQ(state.positions.size(), 3u);
    EXPECT_EQ(state.positions[0].symbol, "AAPL");
    EXPECT_EQ(state.positions[1].symbol, std::nullopt);
    EXPECT_EQ(state.positions[2].symbol, "MSFT");
    EXPECT_THAT(state.held_positions, IsEmpty());
    // Held positions are installed before held orders, and the trace order pins that down.
    EXPECT_THAT(lines, ElementsAre(
                           "[state] ACCOUNTS: old_current=None new_current=Some(\"7\") available=1",
                           "[state] Account changed — metrics_cached=false",
                           "[state] Applying 3 buffered positions for account 7",
                           "[state] Applying 1 buffered orders for account 7"));
}

TEST_F(AccountStateTest, LaterHeldListReplacesEarlierOneAndOtherAccountsStayHeld) {
    apply(event::Orders{"7", {order("1"), order("2")}});
    // A second list for the same held account replaces the first instead of being appended, as
    // each event carries a complete list. Only order 3 is left for account 7.
    apply(event::Orders{"7", {order("3")}});
    apply(event::Orders{"9", {order("4")}});
    apply(event::Positions{"9", {position("42")}});

    apply(event::Accounts{{account("7"), account("9")}, account("7")});

    EXPECT_EQ(state.orders, std::vector{order("3")});
    EXPECT_THAT(state.positions, IsEmpty());
    // Account 9 is in the accounts list but not current, so its lists stay held; installing takes
    // out the current account's entry alone.
    ASSERT_EQ(state.held_orders.size(), 1u);
    EXPECT_EQ(state.held_orders.at("9"), std::vector{order("4")});
    EXPECT_EQ(state.held_positions.at("9"), std::vector{position("42")});
}

TEST_F(AccountStateTest, ListsWithEmptyAccountIdAreNotHeld) {
    apply(event::Orders{"", {order("1")}});
    apply(event::Positions{"", {position("42")}});

    EXPECT_THAT(state.held_orders, IsEmpty());
    EXPECT_THAT(state.held_positions, IsEmpty());
    EXPECT_THAT(state.orders, IsEmpty());
    EXPECT_THAT(state.positions, IsEmpty());
}

TEST_F(AccountStateTest, AccountsWithoutCurrentAccountInstallsNothing) {
    apply(event::Orders{"7", {order("1")}});
    // Account 7 is listed, but being listed is not enough: without a current account the held
    // orders stay where they are.
    apply(event::Accounts{{account("7")}, std::nullopt});

    EXPECT_THAT(state.orders, IsEmpty());
    EXPECT_EQ(state.held_orders.count("7"), 1u);
    EXPECT_EQ(state.accounts, std::vector{account("7")});
    // Going from no account to no account is not a change, so there is no "Account changed" line.
    EXPECT_THAT(lines, ElementsAre(
                           "[state] ACCOUNTS: old_current=None new_current=None available=1"));
}

// --- Lists for the current account and for others ---

TEST_F(AccountStateTest, ListsForAnotherAccountAreDroppedWhileOneIsCurrent) {
    make_current("8");
    fill_current_account();
    // A copy of the whole state, so the comparison below also catches side effects outside the two
    // lists. The copy shares the sink, but nothing is applied to it and it writes no lines.
    const AccountState before = state;

    // Account 7 is known, yet its lists are neither shown nor held while 8 is current. Holding is
    // only for the time before any account is current.
    apply(event::Orders{"7", {order("9")}});
    apply(event::Positions{"7", {position("1", "XYZ")}});

    EXPECT_EQ(state, before);
    EXPECT_THAT(state.held_orders, IsEmpty());
    EXPECT_THAT(state.held_positions, IsEmpty());
}

TEST_F(AccountStateTest, ListsForCurrentAccountReplaceTheOldOnes) {
    make_current("7");
    fill_current_account();

    apply(event::Orders{"7", {order("5")}});
    apply(event::Positions{"7", {position("43", "MSFT")}});

    EXPECT_EQ(state.orders, std::vector{order("5")});
    EXPECT_EQ(state.positions, std::vector{position("43", "MSFT")});
    // Lists that go straight to the current account are not traced; only the installation of held
    // ones is.
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(AccountStateTest, PositionsTakeSymbolOfFirstInstrumentWithTheirInstrumentId) {
    struct Case {
        std::vector<Instrument> stored;
        std::optional<std::string> expected;
    };
    // In the second row two instruments share id 42. Both stay stored because instruments are
    // merged by symbol and "AAPL" differs from "AAPL.X"; the lookup then takes the first one,
    // giving "AAPL". Without a matching id the symbol stays absent.
    const std::vector<Case> cases = {
        {{instrument("41", "MSFT"), instrument("42", "AAPL")}, "AAPL"},
        {{instrument("42", "AAPL"), instrument("42", "AAPL.X")}, "AAPL"},
        {{instrument("41", "MSFT")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // An empty sink turns tracing off, so these rows do not add to the fixture's `lines`.
        AccountState fresh{AccountState::TraceSink{}};
        fresh.apply(event::Instruments{c.stored});
        // Makes 7 current before the positions arrive; otherwise they would be held and
        // `positions` would stay empty.
        fresh.apply(event::Accounts{{account("7")}, account("7")});

        fresh.apply(event::Positions{"7", {position("42")}});

        ASSERT_EQ(fresh.positions.size(), 1u);
        EXPECT_EQ(fresh.positions[0].symbol, c.expected) << "instruments: " << c.stored.size();
    }
}

TEST_F(AccountStateTest, PositionWithoutInstrumentIdKeepsNoSymbol) {
    make_current("7");
    // The stored instrument has no id either. Two empty optionals compare equal in C++, so a plain
    // comparison of ids would wrongly give these positions "AAPL"; an absent id must match
    // nothing.
    apply(event::Instruments{{instrument(std::nullopt, "AAPL")}});
    // Leaves `position_key` at its default, while the other position has a key whose instrument id
    // is absent. Neither may get a symbol.
    Position no_key;
    apply(event::Positions{"7", {position(std::nullopt), no_key}});

    ASSERT_EQ(state.positions.size(), 2u);
    EXPECT_EQ(state.positions[0].symbol, std::nullopt);
    EXPECT_EQ(state.positions[1].symbol, std::nullopt);
}

// --- Changing the current account ---

TEST_F(AccountStateTest, AccountsWithSameCurrentKeepsListsAndMetrics) {
    make_current("7");
    fill_current_account();
    const AccountState before = state;

    // The list grows from two accounts to three while the current id stays 7. The accounts are
    // replaced, but lists and metrics survive because only a different current id counts as a
    // change.
    apply(event::Accounts{{account("7"), account("8"), account("9")}, account("7")});

    EXPECT_EQ(state.orders, before.orders);
    EXPECT_EQ(state.positions, before.positions);
    EXPECT_EQ(state.metrics, before.metrics);
    EXPECT_EQ(state.accounts.size(), 3u);
    EXPECT_THAT(lines, ElementsAre("[state] ACCOUNTS: old_current=Some(\"7\") "
                                   "new_current=Some(\"7\") available=3"));
}

TEST_F(AccountStateTest, AccountsWithNewCurrentClearsListsAndTakesCachedMetrics) {
    make_current("7");
    fill_current_account();
    // Account 8 is not current, so its figures go only to the cache, ready for the switch below.
    apply(event::AccountMetrics{"8", metrics_with_equity(800)});
    lines.clear();

    // No lists were held for 8, so orders and positions end up empty until new ones arrive.
    // Keeping account 7's lists would show them under the wrong account.
    apply(event::Accounts{{account("7"), account("8")}, account("8")});

    EXPECT_EQ(state.current_account_id(), "8");
    EXPECT_EQ(state.metrics, metrics_with_equity(800));
    EXPECT_THAT(state.orders, IsEmpty());
    EXPECT_THAT(state.positions, IsEmpty());
    EXPECT_THAT(lines, ElementsAre("[state] ACCOUNTS: old_current=Some(\"7\") "
                                   "new_current=Some(\"8\") available=2",
                                   "[state] Account changed — metrics_cached=true"));
}

TEST_F(AccountStateTest, AccountsWithoutCurrentDropsCurrentListsAndMetrics) {
    make_current("7");
    fill_current_account();

    apply(event::Accounts{{account("7")}, std::nullopt});

    EXPECT_EQ(state.current, std::nullopt);
    EXPECT_EQ(state.metrics, std::nullopt);
    EXPECT_THAT(state.orders, IsEmpty());
    EXPECT_THAT(state.positions, IsEmpty());
    // Losing the current account clears `metrics` but not the cache, so the figures of 7 are
    // available again if it becomes current later.
    EXPECT_EQ(state.metrics_cache.at("7"), metrics_with_equity(100));
    // `metrics_cached` is false although 7 is in the cache: it tells whether the new current
    // account has cached figures, and here there is no new one.
    EXPECT_THAT(lines, ElementsAre(
                           "[state] ACCOUNTS: old_current=Some(\"7\") new_current=None available=1",
                           "[state] Account changed — metrics_cached=false"));
}

TEST_F(AccountStateTest, AccountSwitchedToUnknownIdChangesNothing) {
    make_current("7");
    fill_current_account();
    const AccountState before = state;

    // The event carries just an id, and the account itself must come from `accounts`. Since 99 is
    // not listed, the switch is refused as a whole: current account, lists and metrics all stay.
    apply(event::AccountSwitched{"99"});

    EXPECT_EQ(state, before);
    EXPECT_THAT(lines,
                ElementsAre("[state] ACCOUNT_SWITCHED: old=Some(\"7\") new=99",
                            "[state] ACCOUNT_SWITCHED: account 99 not found in accounts list"));
}

TEST_F(AccountStateTest, AccountSwitchedToOtherAccountClearsListsAndTakesCachedMetrics) {
    make_current("7");
    fill_current_account();
    apply(event::AccountMetrics{"8", metrics_with_equity(800)});
    lines.clear();

    apply(event::AccountSwitched{"8"});

    // The full account comes from the accounts list, found by the id in the event.
    EXPECT_EQ(state.current, account("8"));
    EXPECT_EQ(state.metrics, metrics_with_equity(800));
    EXPECT_THAT(state.orders, IsEmpty());
    EXPECT_THAT(state.positions, IsEmpty());
    EXPECT_THAT(lines,
                ElementsAre("[state] ACCOUNT_SWITCHED: old=Some(\"7\") new=8",
                            "[state] Switched to account 8, same=false, metrics_cached=true"));
}

TEST_F(AccountStateTest, AccountSwitchedToSameAccountKeepsLists) {
    make_current("7");
    fill_current_account();
    const AccountState before = state;

    // Switching to the account that is already current must not clear its lists, since the event
    // brings no replacements. `metrics` is still 100, the value that `fill_current_account` also
    // put in the cache.
    apply(event::AccountSwitched{"7"});

    EXPECT_EQ(state.orders, before.orders);
    EXPECT_EQ(state.positions, before.positions);
    EXPECT_EQ(state.metrics, metrics_with_equity(100));
    EXPECT_THAT(lines,
                ElementsAre("[state] ACCOUNT_SWITCHED: old=Some(\"7\") new=7",
                            "[state] Switched to account 7, same=true, metrics_cached=true"));
}

TEST_F(AccountStateTest, AccountSwitchedLeavesHeldListsAlone) {
    // Lists account 7 without making it current. That way the orders below are held, and the
    // switch can still find the account.
    apply(event::Accounts{{account("7")}, std::nullopt});
    apply(event::Orders{"7", {order("1")}});
    lines.clear();

    apply(event::AccountSwitched{"7"});

    EXPECT_EQ(state.current_account_id(), "7");
    EXPECT_THAT(state.orders, IsEmpty());
    // A switch clears the lists but does not install held ones; only an `Accounts` event does. The
    // orders for 7 therefore stay held even though 7 is now current.
    EXPECT_EQ(state.held_orders.count("7"), 1u);
    EXPECT_THAT(lines,
                ElementsAre("[state] ACCOUNT_SWITCHED: old=None new=7",
                            "[state] Switched to account 7, same=false, metrics_cached=false"));
}

// --- Money figures ---

TEST_F(AccountStateTest, MetricsForOtherAccountAreOnlyCachedUntilSwitchedTo) {
    make_current("7");
    apply(event::AccountMetrics{"7", metrics_with_equity(700)});

    // Figures for an account that is not current must not replace the ones on show. They wait in
    // the cache, and the switch below brings up 800 without another metrics event.
    apply(event::AccountMetrics{"8", metrics_with_equity(800)});
    EXPECT_EQ(state.metrics, metrics_with_equity(700));
    EXPECT_EQ(state.metrics_cache.at("8"), metrics_with_equity(800));

    apply(event::AccountSwitched{"8"});
    EXPECT_EQ(state.metrics, metrics_with_equity(800));
}

TEST_F(AccountStateTest, MetricsWithEmptyAccountIdAreNeverCached) {
    struct Case {
        std::string current_id;
        bool replaces_metrics;
    };
    // Showing and caching are decided separately: figures whose id matches the current account
    // replace `metrics` even when the cache refuses that id.
    for (const Case& c : {Case{"7", false}, Case{"", true}}) {
        AccountState fresh{AccountState::TraceSink{}};
        fresh.apply(event::Accounts{{account(c.current_id)}, account(c.current_id)});

        fresh.apply(event::AccountMetrics{"", metrics_with_equity(1)});

        EXPECT_THAT(fresh.metrics_cache, IsEmpty()) << "current: \"" << c.current_id << '"';
        EXPECT_EQ(fresh.metrics.has_value(), c.replaces_metrics)
            << "current: \"" << c.current_id << '"';
    }
}

TEST_F(AccountStateTest, MetricsTraceShowsMatchAndTheFourFigures) {
    make_current("7");
    AccountMetrics m;
    m.equity = 1500.5;
    m.stock_buying_power = 6000;
    m.day_closed_pl = -12.25;
    // Set on purpose although the trace does not print it; the whole-struct comparison below shows
    // that it is stored all the same.
    m.available_funds = 3;

    apply(event::AccountMetrics{"7", m});
    apply(event::AccountMetrics{"8", m});

    EXPECT_EQ(state.metrics, m);
    // Whole numbers keep a decimal (6000 becomes `6000.0`) and the unset open figure prints as
    // `None`. The line with values follows only when the id matches the current account, so the
    // event for 8 writes a single line.
    EXPECT_THAT(lines, ElementsAre("[state] ACCOUNT_METRICS accountId=7 current=Some(\"7\") "
                                   "matches=true",
                                   "[state] Metrics values: equity=Some(1500.5) bp=Some(6000.0) "
                                   "openPl=None dayRpl=Some(-12.25)",
                                   "[state] ACCOUNT_METRICS accountId=8 current=Some(\"7\") "
                                   "matches=false"));
}

TEST_F(AccountStateTest, MetricsWithoutCurrentAccountAreCachedNotShown) {
    apply(event::AccountMetrics{"7", metrics_with_equity(700)});

    EXPECT_EQ(state.metrics, std::nullopt);
    EXPECT_EQ(state.metrics_cache.at("7"), metrics_with_equity(700));
    EXPECT_THAT(lines,
                ElementsAre("[state] ACCOUNT_METRICS accountId=7 current=None matches=false"));
}

// --- Instruments and quotes ---

TEST_F(AccountStateTest, InstrumentsReplaceSameSymbolAndAppendNewOnes) {
    apply(event::Instruments{{instrument("1", "AAPL"), instrument("2", std::nullopt)}});
    apply(event::Instruments{
        {instrument("3", "MSFT"), instrument("4", "AAPL"), instrument("5", std::nullopt)}});

    // Replacement keeps the slot: instrument 4 takes the place of 1, and 5 takes the place of 2
    // because an absent symbol counts as a symbol of its own. "MSFT" is new and goes to the end,
    // although it came first in the second event.
    EXPECT_EQ(state.instruments, (std::vector{instrument("4", "AAPL"),
                                              instrument("5", std::nullopt),
                                              instrument("3", "MSFT")}));
}

TEST_F(AccountStateTest, InstrumentTraceShowsSymbolAndAdditionalFields) {
    Instrument with_fields = instrument("1", "AAPL");
    with_fields.additional_fields = std::map<std::string, Json>{{"k", 1}};

    apply(event::Instruments{{with_fields, instrument("2", std::nullopt)}});

    // One line is written per instrument in the event. Present fields print as `Some({...})`,
    // absent ones as `None`.
    EXPECT_THAT(lines,
                ElementsAre("[state] INSTRUMENT sym=Some(\"AAPL\") additionalFields=Some({\"k\": "
                            "Number(1)})",
                            "[state] INSTRUMENT sym=None additionalFields=None"));
}

TEST_F(AccountStateTest, PriceUpdatesMergeFieldByField) {
    apply(event::PriceUpdate{quote("AAPL", 1.5, 1.75, std::nullopt)});
    apply(event::PriceUpdate{quote("AAPL", std::nullopt, std::nullopt, 1.7)});

    EXPECT_EQ(state.quotes.at("AAPL"), quote("AAPL", 1.5, 1.75, 1.7));
    // The trace shows what each event carried, not the merged quote: the second line has
    // `bid=None` while the stored bid is still 1.5.
    EXPECT_THAT(lines,
                ElementsAre("[state] PRICE_UPDATE symbol=AAPL bid=Some(1.5) ask=Some(1.75) "
                            "last=None",
                            "[state] PRICE_UPDATE symbol=AAPL bid=None ask=None last=Some(1.7)"));
}

TEST_F(AccountStateTest, PriceUpdateOverwritesWhatItCarriesAndKeepsTheRest) {
    apply(event::PriceUpdate{quote("AAPL", 1.5, 1.75, std::nullopt, std::nullopt, 10)});
    apply(event::PriceUpdate{quote("AAPL", 1.6, std::nullopt, 1.7, 99)});
    apply(event::PriceUpdate{quote("AAPL", std::nullopt, std::nullopt, std::nullopt)});

    // The bid moves from 1.5 to 1.6; last 1.7 and time 99 are added by the second update; ask 1.75
    // and volume 10 remain from the first. The third update carries no values and erases nothing.
    EXPECT_EQ(state.quotes.at("AAPL"), quote("AAPL", 1.6, 1.75, 1.7, 99, 10));
}

TEST_F(AccountStateTest, FirstPriceUpdateStoresOnlyWhatItCarries) {
    apply(event::PriceUpdate{quote("MSFT", std::nullopt, std::nullopt, 300)});
    apply(event::PriceUpdate{quote("AAPL", 1, std::nullopt, std::nullopt)});

    // Fields that were not sent stay absent instead of becoming zero, and the two symbols do not
    // affect each other.
    EXPECT_EQ(state.quotes.at("MSFT"), quote("MSFT", std::nullopt, std::nullopt, 300));
    EXPECT_EQ(state.quotes.at("AAPL"), quote("AAPL", 1, std::nullopt, std::nullopt));
}

// --- Short locates ---

TEST_F(AccountStateTest, ShortLocateDestinationsReplaceTheList) {
    apply(event::ShortLocateDestinations{{"OLD"}});
    // The second list takes the place of the first, so "OLD" disappears.
    apply(event::ShortLocateDestinations{{"ARCA", "NSDQ"}});

    EXPECT_EQ(state.destinations, (std::vector<std::string>{"ARCA", "NSDQ"}));
    EXPECT_EQ(lines.back(), "[state] SHORT_LOCATE_DESTINATIONS: [\"ARCA\", \"NSDQ\"]");
}

TEST_F(AccountStateTest, ShortLocateUpdatesReplaceSameIdAndAppendNewIds) {
    const ShortLocateRequest first = locate("L1", "XYZ", 100);
    const ShortLocateRequest other = locate("L2", "ABC", 50);
    // Starts as a copy of `first` and so keeps id L1, the key by which an update finds the request
    // to replace.
    ShortLocateRequest quoted = first;
    quoted.status = ShortLocateStatus::Quoted;
    quoted.quote = ShortLocateQuote{100, 0.01, 1.0, "2025-03-07T16:00:00Z"};

    apply(event::ShortLocateUpdate{first});
    apply(event::ShortLocateUpdate{other});
    apply(event::ShortLocateUpdate{quoted});

    // The quoted request takes over the first slot instead of moving to the end, so the order of
    // requests is stable as their status changes.
    EXPECT_EQ(state.requests, (std::vector{quoted, other}));
    EXPECT_EQ(lines.back(), "[state] SHORT_LOCATE_UPDATE: id=L1 symbol=XYZ status=Quoted");
}

// --- Rejections ---

TEST_F(AccountStateTest, RejectionMarksOrdersByCodeOrRejectedSymbol) {
    struct Case {
        const char* name;
        OrderRejection rejection;
        std::vector<bool> marked;  // for the orders below, in order
    };
    // Id "10" and code "C10" differ, so the row with "C10" can only match through `order_code`.
    auto by_code = order("10", "MSFT");
    by_code.order_code = "C10";
    const std::vector<Order> orders = {
        order("1", "XYZ", "REJECTED"), order("2", "XYZ", "WORKING"),
        order("3", "ABC", "REJECTED"), by_code,
    };
    // A code marks the order whose id or order code equals it, whatever its status: code "2" marks
    // a "WORKING" order. When the code matches nothing, the symbol is tried, but only on orders
    // already "REJECTED": symbol "XYZ" marks order 1 and leaves order 2 alone, and "nope" with
    // "ABC" ends at order 3.
    const std::vector<Case> cases = {
        {"empty code, symbol XYZ", {"", "XYZ", "r"}, {true, false, false, false}},
        {"code equals order id", {"2", "", "r"}, {false, true, false, false}},
        {"code equals order code", {"C10", "", "r"}, {false, false, false, true}},
        {"unmatched code, symbol ABC", {"nope", "ABC", "r"}, {false, false, true, false}},
        {"empty code and symbol", {"", "", "r"}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        AccountState fresh{AccountState::TraceSink{}};
        fresh.apply(event::Accounts{{account("7")}, account("7")});
        fresh.apply(event::Orders{"7", orders});

        fresh.apply(event::OrderRejection{c.rejection});

        ASSERT_EQ(fresh.orders.size(), c.marked.size()) << c.name;
        for (std::size_t i = 0; i < c.marked.size(); ++i) {
            // Orders that are not marked must have no reason at all, so a rejection that spreads
            // too widely fails here too.
            const auto expected = c.marked[i] ? std::optional<std::string>("r") : std::nullopt;
            EXPECT_EQ(fresh.orders[i].reject_reason, expected) << c.name << ", order " << i;
        }
    }
}

TEST_F(AccountStateTest, RejectionTraceShowsCodeSymbolAndReason) {
    // There are no orders and no current account, yet the line is written: tracing a rejection
    // does not depend on finding an order for it.
    apply(event::OrderRejection{{"", "XYZ", "Not enough buying power"}});

    EXPECT_THAT(lines, ElementsAre("[state] ORDER_REJECTION: code= symbol=XYZ "
                                   "reason=Not enough buying power"));
}

// --- Routes and settings ---

TEST_F(AccountStateTest, DefaultRoutesReplaceTheMap) {
    apply(event::DefaultRoutes{{{"1", {{"OPTION", "CBOE"}}}}});
    const DefaultRouteMap routes = {{"7", {{"STOCK", "SMART"}}}};

    apply(event::DefaultRoutes{routes});

    // Routes of account 1 are gone. The new map replaces the old one as a whole and is not merged
    // per account.
    EXPECT_EQ(state.default_routes, routes);
    EXPECT_EQ(lines.back(), "[state] DEFAULT_ROUTES: {\"7\": {\"STOCK\": \"SMART\"}}");
}

TEST_F(AccountStateTest, UserSettingsReplaceTheMap) {
    apply(event::UserSettings{{{"old", 1}}});
    const UserSettingsMap settings = {{"a", 1}, {"b", "x"}};

    apply(event::UserSettings{settings});

    EXPECT_EQ(state.user_settings, settings);
    // Only the number of keys is traced, not the settings themselves.
    EXPECT_EQ(lines.back(), "[state] USER_SETTINGS: 2 keys");
}

TEST(AccountStateStockRoute, NeedsTheCurrentAccountsStockKey) {
    struct Case {
        std::optional<std::string> current;
        std::string key;
        bool expected;
    };
    // The key must match exactly, including the space before "STOCK": the underscore form in the
    // fourth row does not count. Another account's id or another instrument kind does not count
    // either. In the last two rows no account is current, so the answer is false even for a key
    // that contains no id, which shows that an absent id is not treated as empty text.
    const std::vector<Case> cases = {
        {"7", "DEFAULT_ORDER_ROUTE_7 STOCK", true},
        {"7", "DEFAULT_ORDER_ROUTE_8 STOCK", false},
        {"7", "DEFAULT_ORDER_ROUTE_7 OPTION", false},
        {"7", "DEFAULT_ORDER_ROUTE_7_STOCK", false},
        {std::nullopt, "DEFAULT_ORDER_ROUTE_7 STOCK", false},
        {std::nullopt, "DEFAULT_ORDER_ROUTE_ STOCK", false},
    };
    for (const Case& c : cases) {
        AccountState state{AccountState::TraceSink{}};
        std::optional<AccountInfo> current;
        if (c.current) {
            current = account(*c.current);
        }
        // Account 7 is in the list in each row, so only `current` decides whether there is an id
        // to build the key from.
        state.apply(event::Accounts{{account("7")}, current});
        state.apply(event::UserSettings{{{c.key, "SMART"}}});

        EXPECT_EQ(state.has_user_stock_route(), c.expected) << c.key;
    }
}

// --- Events that change nothing ---

TEST_F(AccountStateTest, HeartbeatAndStreamNoticesChangeNothing) {
    make_current("7");
    fill_current_account();
    const AccountState before = state;

    apply(event::Heartbeat{});
    apply(event::StreamAlive{});
    apply(event::StreamStale{true});
    // The end of the stream does not reset anything here: status, current account, lists and
    // metrics all stay as they were.
    apply(event::StreamEnded{"gone"});

    EXPECT_EQ(state, before);
    EXPECT_THAT(lines, IsEmpty());
}

// --- Market data: books, tapes and chart prices ---

constexpr std::int64_t kT0 = 1'700'000'000'000;  // milliseconds since 1970, a whole second

DepthLevel level(double price, double size) { return DepthLevel{price, size, {}}; }

// By default a print happens at `kT0`. Passing `nullopt` as the time makes an event without one,
// for which the state has to ask its clock.
event::TimeAndSale print_at(std::string symbol, std::optional<double> price,
                            std::optional<std::int64_t> time = kT0, double size = 100) {
    return event::TimeAndSale{std::move(symbol), time, "Q", price, size, std::nullopt};
}

// Prices stay optional because a print may come without one. `at` throws when the symbol has no
// tape, so a missing tape fails the test instead of looking like an empty one.
std::vector<std::optional<double>> tape_prices(const AccountState& state,
                                               const std::string& symbol) {
    std::vector<std::optional<double>> prices;
    for (const TapePrint& entry : state.tapes.at(symbol)) {
        prices.push_back(entry.print.price);
    }
    return prices;
}

// A state whose clock reads whatever `now` holds.
class AccountStateMarketTest : public AccountStateTest {
protected:
    std::chrono::system_clock::time_point now{std::chrono::milliseconds(kT0)};

    void SetUp() override {
        // Captures `this` and reads `now` on each call, so a test moves the state's time just by
        // assigning to `now`.
        state.set_clock([this] { return now; });
    }

    // Copies the points into a vector so they can be matched as a list. It throws when the symbol
    // has no history; test for that case with `contains`.
    std::vector<PricePoint> chart(const std::string& symbol) const {
        const PriceHistory& history = state.price_histories.at(symbol);
        return {history.points().begin(), history.points().end()};
    }
};

TEST_F(AccountStateMarketTest, DepthReplacesItsSymbolsWholeBook) {
    const event::Depth first{"AAPL", {level(10.00, 300), level(9.99, 200)}, {level(10.01, 100)}};
    const event::Depth other{"MSFT", {level(400.00, 5)}, {}};
    // Has bids but no asks, so the ask at 10.01 from the first book must be gone afterwards.
    // Merging the sides would leave it behind.
    const event::Depth second{"AAPL", {level(10.02, 50)}, {}};

    apply(first);
    apply(other);
    apply(second);

    ASSERT_EQ(state.books.size(), 2u);
    EXPECT_EQ(state.books.at("AAPL"), second);
    EXPECT_EQ(state.books.at("MSFT"), other);
    EXPECT_THAT(lines, ElementsAre("[state] DEPTH symbol=AAPL bids=2 asks=1",
                                   "[state] DEPTH symbol=MSFT bids=1 asks=0",
                                   "[state] DEPTH symbol=AAPL bids=1 asks=0"));
}

TEST_F(AccountStateMarketTest, TapeKeepsTheNewestPrintsPerSymbolUpToItsCapacity) {
    state.set_tape_capacity(3);
    // Prices run from 11 to 15. With room for three, 11 and 12 fall out and 13, 14, 15 remain,
    // oldest first.
    for (int i = 1; i <= 5; ++i) {
        apply(print_at("AAPL", 10.0 + i, kT0 + i));
    }
    apply(print_at("MSFT", 400.0));

    EXPECT_THAT(tape_prices(state, "AAPL"), ElementsAre(13.0, 14.0, 15.0));
    EXPECT_EQ(state.tapes.at("AAPL").back().print, print_at("AAPL", 15.0, kT0 + 5));
    // The capacity applies to each symbol separately; the print for "MSFT" pushes nothing out of
    // the tape of "AAPL".
    EXPECT_THAT(tape_prices(state, "MSFT"), ElementsAre(400.0));

    // Shrinking takes effect without waiting for another print: 13 is dropped here. The next
    // print, 16, then pushes out 14.
    state.set_tape_capacity(2);
    EXPECT_THAT(tape_prices(state, "AAPL"), ElementsAre(14.0, 15.0));
    apply(print_at("AAPL", 16.0));
    EXPECT_THAT(tape_prices(state, "AAPL"), ElementsAre(15.0, 16.0));
}

TEST_F(AccountStateMarketTest, TapeHoldsFiveHundredPrintsUnlessTold) {
    // One print more than the default capacity, priced 1 to 501, so exactly the first is lost and
    // the tape starts at 2. They all share the time `kT0`, which shows that the tape does not
    // merge prints of the same time.
    for (int i = 0; i < 501; ++i) {
        apply(print_at("AAPL", 1.0 + i));
    }
    const Tape& tape = state.tapes.at("AAPL");
    EXPECT_EQ(tape.size(), 500u);
    EXPECT_EQ(tape[0].print.price, 2.0);
    EXPECT_EQ(tape.back().print.price, 501.0);
}

TEST_F(AccountStateMarketTest, APrintKeepsTheSideOfTheQuoteItArrivedIn) {
    apply(print_at("AAPL", 10.02));  // no quote yet
    apply(event::PriceUpdate{quote("AAPL", 10.00, 10.02, std::nullopt)});
    apply(print_at("AAPL", 10.02));
    apply(print_at("AAPL", 10.01));
    apply(event::PriceUpdate{quote("AAPL", 10.05, 10.07, std::nullopt)});
    apply(print_at("AAPL", 10.02));
    apply(print_at("AAPL", std::nullopt));

    std::vector<PrintSide> sides;
    for (const TapePrint& entry : state.tapes.at("AAPL")) {
        sides.push_back(entry.side);
    }
    // The price 10.02 is judged against the quote at hand when it arrives: unknown without a
    // quote, at the ask for 10.00/10.02, at or below the bid once the quote is 10.05/10.07. The
    // earlier entries keep their side after the quote moves. A print without a price has no side
    // to decide.
    EXPECT_THAT(sides, ElementsAre(PrintSide::Unknown, PrintSide::AtOrAboveAsk,
                                   PrintSide::Between, PrintSide::AtOrBelowBid,
                                   PrintSide::Unknown));
    // Counts print lines only, because the quote updates write lines of their own in between.
    const auto print_lines = std::ranges::count_if(
        lines, [](const std::string& l) { return l.starts_with("[state] TIME_AND_SALE"); });
    EXPECT_EQ(print_lines, 5);
    EXPECT_THAT(lines, ::testing::Contains("[state] TIME_AND_SALE symbol=AAPL price=Some(10.02) "
                                           "size=Some(100.0) side=AtOrAboveAsk"));
}

TEST_F(AccountStateMarketTest, ChartFollowsQuotesUntilTheFirstPrintThenOnlyPrints) {
    // Quote times where the quote has one, else the clock; the last price, else the mid.
    apply(event::PriceUpdate{quote("AAPL", 10.0, 10.5, std::nullopt, kT0 - 5000)});
    now += std::chrono::seconds(1);
    // Carries no time, so the point is placed at the clock, `kT0` + 1000.
    apply(event::PriceUpdate{quote("AAPL", 10.5, 11.0, std::nullopt)});
    apply(event::PriceUpdate{quote("MSFT", 400.0, std::nullopt, std::nullopt)});  // no price
    // Carries only a last price. It is charted as 10.625, not as 10.75, the mid of the bid and ask
    // known from before.
    apply(event::PriceUpdate{quote("AAPL", std::nullopt, std::nullopt, 10.625, kT0 + 3000)});
    EXPECT_THAT(chart("AAPL"), ElementsAre(PricePoint{kT0 - 5000, 10.25},
                                           PricePoint{kT0 + 1000, 10.75},
                                           PricePoint{kT0 + 3000, 10.625}));
    // A bid alone gives neither a last price nor a mid, so not even an empty history is created.
    EXPECT_FALSE(state.price_histories.contains("MSFT"));

    // A print's own time, else the clock; quotes no longer move the chart.
    apply(print_at("AAPL", 10.5, kT0 + 6000));
    apply(event::PriceUpdate{quote("AAPL", 11.0, 11.5, 11.25, kT0 + 9000)});
    now += std::chrono::seconds(10);
    apply(print_at("AAPL", 10.75, std::nullopt));
    // The points from quotes stay when prints take over. The quote at `kT0` + 9000 is missing, and
    // the print without a time sits at the clock: 1000 + 10,000 = 11,000 after `kT0`.
    EXPECT_THAT(chart("AAPL"), ElementsAre(PricePoint{kT0 - 5000, 10.25},
                                           PricePoint{kT0 + 1000, 10.75},
                                           PricePoint{kT0 + 3000, 10.625},
                                           PricePoint{kT0 + 6000, 10.5},
                                           PricePoint{kT0 + 11'000, 10.75}));
}

TEST_F(AccountStateMarketTest, PriceWindowEndsAtTheClockAndTheHorizonBoundsTheChart) {
    // One print per second for two minutes, with prices cycling from 100 to 106, so any seven
    // prints in a row contain both extremes.
    for (int second = 0; second < 120; ++second) {
        apply(print_at("AAPL", 100.0 + second % 7, kT0 + second * 1000));
    }
    now = std::chrono::system_clock::time_point(std::chrono::milliseconds(kT0 + 119'000));

    const PriceWindow last_ten = state.price_window("AAPL", std::chrono::seconds(10));
    // Both ends count: seconds 109 to 119 make 11 points, not 10.
    ASSERT_EQ(last_ten.points.size(), 11u);
    EXPECT_EQ(last_ten.points.front().time_ms, kT0 + 109'000);
    EXPECT_EQ(last_ten.high, 106.0);
    EXPECT_EQ(last_ten.low, 100.0);
    EXPECT_EQ(state.price_window("AAPL", std::chrono::minutes(5)).points.size(), 120u);
    // An unknown symbol gives a default window instead of an error.
    EXPECT_EQ(state.price_window("NONE", std::chrono::minutes(5)), PriceWindow{});

    now += std::chrono::minutes(1);  // a minute without prints
    // The window is measured back from the clock, not from the newest point. It now starts at
    // second 169 and the last print was at 119, so it is empty although the history still has its
    // points.
    EXPECT_TRUE(state.price_window("AAPL", std::chrono::seconds(10)).points.empty());

    state.set_chart_horizon(std::chrono::seconds(30));
    // The horizon, in contrast, is measured from the newest point: 119 - 30 = 89, and seconds 89
    // to 119 are 31 points. Measured from the clock, now at second 179, nothing would be left.
    EXPECT_EQ(chart("AAPL").size(), 31u);
    // This symbol gets its history after the horizon was changed, so it shows that new histories
    // use the current setting. The second print is 45 seconds later, beyond the 30 allowed, and
    // drops the first.
    apply(print_at("MSFT", 400.0, kT0));
    apply(print_at("MSFT", 401.0, kT0 + 45'000));
    EXPECT_THAT(chart("MSFT"), ElementsAre(PricePoint{kT0 + 45'000, 401.0}));
}

TEST_F(AccountStateMarketTest, MarketDataIsPartOfTheStatesValue) {
    const std::vector<BrokerEvent> events = {
        event::Depth{"AAPL", {level(10.0, 1)}, {}},
        print_at("AAPL", std::nullopt),
        event::PriceUpdate{quote("AAPL", 10.0, 10.2, std::nullopt, kT0)},
    };
    for (const BrokerEvent& e : events) {
        AccountState changed{AccountState::TraceSink{}};
        changed.apply(e);
        // Each event alone must make a state differ from a fresh one. The variant index in the
        // message tells which event failed.
        EXPECT_NE(changed, AccountState(AccountState::TraceSink{})) << e.index();
    }
    // Price history alone: two states alike but for one chart point.
    AccountState a{AccountState::TraceSink{}};
    AccountState b{AccountState::TraceSink{}};
    a.apply(event::PriceUpdate{quote("AAPL", 10.0, 10.2, std::nullopt, kT0)});
    b.apply(event::PriceUpdate{quote("AAPL", 10.0, 10.2, std::nullopt, kT0 + 5000)});
    // The two quotes differ in their timestamps as well. Without levelling them, the states would
    // be unequal because of `quotes`, and the check would say nothing about the chart.
    b.quotes = a.quotes;
    EXPECT_NE(a, b);
}

// --- Tracing ---

std::vector<BrokerEvent> one_of_each_traced_event() {
    // The order is chosen to reach many paths: orders and positions come first and are held,
    // `Accounts` installs them for 7, the first switch succeeds and the one to 99 is refused.
    // Account 8 is therefore current at the end, and the settings key names 8 so that
    // `has_user_stock_route` turns true. Keep this order when adding events, because the tests
    // below check that final state.
    return {
        event::Orders{"7", {order("1")}},
        event::Positions{"7", {position("42")}},
        event::Instruments{{instrument("42", "AAPL")}},
        event::Accounts{{account("7"), account("8")}, account("7")},
        event::AccountMetrics{"7", metrics_with_equity(1)},
        event::AccountSwitched{"8"},
        event::AccountSwitched{"99"},
        event::PriceUpdate{quote("AAPL", 1, std::nullopt, std::nullopt)},
        event::ShortLocateDestinations{{"ARCA"}},
        event::ShortLocateUpdate{locate("L1", "XYZ", 100)},
        event::OrderRejection{{"1", "AAPL", "r"}},
        event::DefaultRoutes{{{"8", {{"STOCK", "SMART"}}}}},
        event::UserSettings{{{"DEFAULT_ORDER_ROUTE_8 STOCK", "SMART"}}},
        event::Depth{"AAPL", {DepthLevel{1.0, 100.0, {MarketMaker{"Q", 100.0}}}}, {}},
        event::TimeAndSale{"AAPL", 1'700'000'000'000, "Q", 1.5, 100.0, "T"},
    };
}

TEST(AccountStateTracing, EmptySinkWritesNothingAndChangesNoOutcome) {
    const std::vector<BrokerEvent> events = one_of_each_traced_event();
    std::vector<std::string> lines;
    AccountState traced{[&](std::string_view line) { lines.emplace_back(line); }};
    AccountState silent{AccountState::TraceSink{}};

    ::testing::internal::CaptureStderr();
    for (const BrokerEvent& e : events) {
        traced.apply(e);
        silent.apply(e);
    }
    // Ends the capture as well as returning the text, so what the checks below print is not
    // swallowed.
    const std::string written = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(written, "");
    // Both states use the system clock, yet their charts agree: the quote has only a bid and gives
    // no chart price, and the print brings its own time. An event that needed the clock could make
    // this comparison fail now and then.
    EXPECT_EQ(silent, traced);
    // Some events write several lines, such as `Accounts` with four: the accounts, the change and
    // the two installed lists. The total therefore exceeds the 15 events, which shows that
    // `traced` really did trace.
    EXPECT_GT(lines.size(), events.size());
}

TEST(AccountStateTracing, DefaultSinkWritesToStandardErrorOnlyWhenDebugIsEnabled) {
    AccountState state;

    ::testing::internal::CaptureStderr();
    state.apply(event::UserSettings{{{"a", 1}}});
    state.apply(event::Heartbeat{});
    const std::string written = ::testing::internal::GetCapturedStderr();

    // The expected text follows `debug_enabled()`, so the test holds in either setting. The line
    // break comes from the default sink, since trace lines are handed over without one, and the
    // heartbeat adds no text.
    EXPECT_EQ(written, debug_enabled() ? "[state] USER_SETTINGS: 1 keys\n" : "");
}

TEST(AccountStateTracing, SetTraceSinkRedirectsAndEmptySinkSilences) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    AccountState state{[&](std::string_view line) { first.emplace_back(line); }};

    state.apply(event::ShortLocateDestinations{{}});
    state.set_trace_sink([&](std::string_view line) { second.emplace_back(line); });
    state.apply(event::UserSettings{});
    // An empty `std::function` throws when called, so the state has to test its sink before using
    // it. The settings event below would fail otherwise.
    state.set_trace_sink({});
    state.apply(event::UserSettings{});

    EXPECT_THAT(first, ElementsAre("[state] SHORT_LOCATE_DESTINATIONS: []"));
    EXPECT_THAT(second, ElementsAre("[state] USER_SETTINGS: 0 keys"));
}

// --- Copying and moving events in ---

TEST(AccountStateApply, ConstAndMovedEventsGiveTheSameStateAndConstLeavesEventIntact) {
    const std::vector<BrokerEvent> events = one_of_each_traced_event();
    AccountState by_copy{AccountState::TraceSink{}};
    AccountState by_move{AccountState::TraceSink{}};

    // `e` is const and picks the copying overload; the temporary `BrokerEvent(e)` picks the moving
    // one. Moving from a temporary leaves `events` itself untouched for the check below.
    for (const BrokerEvent& e : events) {
        by_copy.apply(e);
        by_move.apply(BrokerEvent(e));
    }

    EXPECT_EQ(by_copy, by_move);
    // Compares with a newly built list, so a copying `apply` that emptied or altered its argument
    // would show up.
    EXPECT_EQ(events, one_of_each_traced_event());
    // The switch to 8 took effect and the later one to 99 did not undo it.
    EXPECT_EQ(by_move.current_account_id(), "8");
    EXPECT_TRUE(by_move.has_user_stock_route());
}

}  // namespace
}  // namespace velquor

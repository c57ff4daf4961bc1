/*
 * Checks the hotkeys from key text to broker order. The first two tests call the parser and the
 * matcher directly; the others press keys in a connected app and compare what the fake broker
 * recorded with the status line. The fixture starts each test with one AAPL position, a quote and
 * AAPL active, and tables of cases then swap bindings, quotes or positions. Since the cases of a
 * table share one app, their loops reset whatever an earlier case could leave behind.
 */
#include "app/trading/hotkeys.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Key;
using term::KeyCode;
using term::KeyModifiers;
using Calls = std::vector<std::string>;

constexpr auto None = KeyModifiers::None;
constexpr auto Shift = KeyModifiers::Shift;
constexpr auto Ctrl = KeyModifiers::Ctrl;
constexpr auto Alt = KeyModifiers::Alt;

// Only side, quantity and price vary. Comparing whole orders also proves that the symbol, "LIMIT"
// and "DAY" are right and that the optional fields stay empty.
PlacedOrder limit(std::string side, double quantity, double price) {
    return PlacedOrder{"AAPL",       std::move(side), "LIMIT",      quantity,    price,
                       std::nullopt, "DAY",           std::nullopt, std::nullopt};
}

// A misspelt modifier is dropped while a misspelt key name fails the whole text: "shift+A" still
// gives a chord, "enter" gives none. The order of the modifiers makes no difference.
TEST(KeyChordParsing, KeyTexts) {
    const struct {
        const char* text;
        std::optional<KeyChord> chord;
    } cases[] = {
        {"Shift+A", KeyChord{KeyCode::character(U'A'), Shift}},
        {"Ctrl+Alt+x", KeyChord{KeyCode::character(U'x'), Ctrl | Alt}},
        {"Alt+Ctrl+Shift+1", KeyChord{KeyCode::character(U'1'), Ctrl | Alt | Shift}},
        {"shift+A", KeyChord{KeyCode::character(U'A'), None}},
        {"SHIFT+Ctrl+b", KeyChord{KeyCode::character(U'b'), Ctrl}},
        {"Meta+Enter", KeyChord{KeyCode{Key::Enter, 0}, None}},
        {"@", KeyChord{KeyCode::character(U'@'), None}},
        {"Shift+@", KeyChord{KeyCode::character(U'@'), Shift}},
        {"Enter", KeyChord{KeyCode{Key::Enter, 0}, None}},
        {"Esc", KeyChord{KeyCode{Key::Esc, 0}, None}},
        {"Tab", KeyChord{KeyCode{Key::Tab, 0}, None}},
        {"Backspace", KeyChord{KeyCode{Key::Backspace, 0}, None}},
        {"Up", KeyChord{KeyCode{Key::Up, 0}, None}},
        {"Down", KeyChord{KeyCode{Key::Down, 0}, None}},
        {"Left", KeyChord{KeyCode{Key::Left, 0}, None}},
        {"Alt+Right", KeyChord{KeyCode{Key::Right, 0}, Alt}},
        {"Space", KeyChord{KeyCode::character(U' '), None}},
        {" ", KeyChord{KeyCode::character(U' '), None}},
        {"Shift+", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"F5", std::nullopt},
        {"enter", std::nullopt},
        {"space", std::nullopt},
        {"Home", std::nullopt},
        {"ab", std::nullopt},
        {"é", std::nullopt},  // two bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing optionals checks both whether there is a chord and which one, so the failing
        // texts need no branch of their own.
        EXPECT_EQ(parse_key_chord(c.text), c.chord);
    }
}

// Each row pairs a binding with a press. Shift may be missing from the press when the binding
// names it, but an extra Shift, Alt or Ctrl in the press prevents the match. Letter case belongs
// to the key code, so "Shift+A" does not fire on 'a' even with Shift held.
TEST(KeyChordMatching, ShiftIsToleratedOnlyWhenTheBindingNamesIt) {
    const struct {
        const char* binding;
        term::KeyEvent pressed;
        bool matches;
    } cases[] = {
        {"Shift+@", ch(U'@', Shift), true},
        {"Shift+@", ch(U'@'), true},
        {"A", ch(U'A', Shift), false},
        {"A", ch(U'A'), true},
        {"Shift+A", ch(U'A', Shift), true},
        {"Shift+A", ch(U'A'), true},
        {"Shift+A", ch(U'a'), false},
        {"Shift+A", ch(U'a', Shift), false},
        {"Alt+1", ch(U'1', Alt), true},
        {"Alt+1", ch(U'1'), false},
        {"Alt+1", ch(U'1', Alt | Shift), false},
        {"Alt+1", ch(U'1', Alt | Ctrl), false},
        {"1", ch(U'1', Alt), false},
        {"Ctrl+Shift+B", ch(U'B', Ctrl), true},
        {"Ctrl+Shift+B", ch(U'B', Ctrl | Shift), true},
        {"Ctrl+Shift+B", ch(U'B', Shift), false},
        {"Enter", key(Key::Enter), true},
        {"Enter", key(Key::Enter, Shift), false},
        {"Shift+Left", key(Key::Left), true},
        {"Space", ch(U' '), true},
        {"Backspace", key(Key::Enter), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.binding) + " on " + term::describe_key(c.pressed));
        const auto chord = parse_key_chord(c.binding);
        // Stops the test here on a failed parse, because the next line dereferences the chord.
        ASSERT_TRUE(chord.has_value());
        EXPECT_EQ(chord_matches(*chord, c.pressed), c.matches);
    }
}

// GoogleTest builds a new fixture for each test, so bindings and quotes changed in one test do not
// reach the next. Within a test they stay until a helper replaces them.
class HotkeysTest : public AppFixture {
protected:
    HotkeysTest() { connect_with_aapl(); }

    // Connected, one AAPL position, a quote for it, AAPL active, on the main screen.
    void connect_with_aapl() {
        connect_fake();
        app->state.apply(event::Positions{"A1", {position("AAPL", 10, std::string("u-aapl"))}});
        // The prices are bid, ask and last. All three differ, so the price of an order shows which
        // one was used.
        app->state.apply(event::PriceUpdate{quote("AAPL", 10.00, 10.10, 10.05)});
        app->active_symbol = "AAPL";
        app->mode = Mode::Main;
    }

    // Replaces the whole list, so the default bindings no longer fire after this call.
    void bind(std::vector<HotkeyBinding> bindings) { app->config.hotkeys = std::move(bindings); }

    void set_quote(PriceQuote q) {
        // Removes the old quote first, so that a side left out of the new one cannot survive from
        // before.
        app->state.quotes.erase(q.symbol);
        app->state.apply(event::PriceUpdate{std::move(q)});
    }

    // A1 now holds `positions`, with nothing in flight from an earlier case.
    void hold(std::vector<Position> positions) {
        // `send_order` notes each accepted order in the ledger, where it counts as working.
        // Without a new ledger, the exits of one case would reduce what the next case has left to
        // close.
        app->state.ledger = AccountLedger{};
        app->state.ledger.on_account("A1");
        app->state.ledger.assume_lists_known();
        app->state.apply(event::Positions{"A1", std::move(positions)});
    }
};

// Uses the default bindings, so it breaks when the default for Shift+@ changes its quantity or
// action. Both ways a console may report the key must give the same order.
TEST_F(HotkeysTest, DefaultShiftAtBuysTwoAtTheAskWithOrWithoutReportedShift) {
    for (const auto& pressed : {ch(U'@', Shift), ch(U'@')}) {
        SCOPED_TRACE(term::describe_key(pressed));
        // Clears the record so that each press has to produce exactly one order of its own.
        broker->placed.clear();
        press(pressed);
        EXPECT_EQ(broker->placed, std::vector<PlacedOrder>{limit("BUY", 2, 10.10)});
        EXPECT_EQ(app->status, "Buy AAPL ×2 @ 10.10 → ok");
    }
}

// The bid of 10.00 plus the default offset of 0.05 gives 10.05. That this is also the last price
// is chance; the second quote has no last price and settles it.
TEST_F(HotkeysTest, DefaultAltOneSellsOneAtTheBidPlusTheOffsetOnATick) {
    broker->place_result = std::string("order 981 placed");
    press(ch(U'1', Alt));
    EXPECT_EQ(broker->placed, std::vector<PlacedOrder>{limit("SELL", 1, 10.05)});
    EXPECT_EQ(app->status, "Sell AAPL ×1 @ 10.05 → order 981 placed");

    // 189.99 + 0.05 is 190.04000000000002 in binary; the order carries 190.04.
    broker->placed.clear();
    set_quote(quote("AAPL", 189.99, 190.10));
    press(ch(U'1', Alt));
    EXPECT_EQ(broker->placed, std::vector<PlacedOrder>{limit("SELL", 1, 190.04)});
    EXPECT_EQ(app->status, "Sell AAPL ×1 @ 190.04 → order 981 placed");
}

// Runs both limit actions through defaults, offsets and missing prices. A buy wants the ask and a
// sell the bid; each falls back to the last price, and without that nothing is sent. In the
// fractional case the order carries 2.7 while the status shows 2, and 10.10 - 0.1 gives 10.00.
TEST_F(HotkeysTest, LimitOrdersQuantitiesPricesAndTexts) {
    const struct {
        const char* name;
        HotkeyBinding binding;
        PriceQuote price;
        std::optional<PlacedOrder> sent;
        const char* status;
    } cases[] = {
        {"quantity defaults to 1 and offset to 0",
         {std::nullopt, std::nullopt, "Shift+Z", "limit_buy"},
         quote("AAPL", 10.00, 10.10),
         limit("BUY", 1, 10.10),
         "Buy AAPL ×1 @ 10.10 → ok"},
        {"a fractional quantity is shown truncated",
         {2.7, -0.1, "Shift+Z", "limit_buy"},
         quote("AAPL", 10.00, 10.10),
         limit("BUY", 2.7, 10.0),
         "Buy AAPL ×2 @ 10.00 → ok"},
        {"a positive offset sells above the bid",
         {300, 0.25, "Shift+Z", "limit_sell"},
         quote("AAPL", 99.5, 99.6),
         limit("SELL", 300, 99.75),
         "Sell AAPL ×300 @ 99.75 → ok"},
        {"a buy falls back to the last price",
         {1, std::nullopt, "Shift+Z", "limit_buy"},
         quote("AAPL", 10.00, std::nullopt, 10.07),
         limit("BUY", 1, 10.07),
         "Buy AAPL ×1 @ 10.07 → ok"},
        {"a sell falls back to the last price",
         {1, std::nullopt, "Shift+Z", "limit_sell"},
         quote("AAPL", std::nullopt, 10.10, 10.07),
         limit("SELL", 1, 10.07),
         "Sell AAPL ×1 @ 10.07 → ok"},
        {"a buy without ask or last",
         {1, std::nullopt, "Shift+Z", "limit_buy"},
         quote("AAPL", 10.00, std::nullopt),
         std::nullopt,
         "No quote for AAPL — press r"},
        {"a sell without bid or last",
         {1, std::nullopt, "Shift+Z", "limit_sell"},
         quote("AAPL", std::nullopt, 10.10),
         std::nullopt,
         "No quote for AAPL — press r"},
        {"no quote for the symbol",
         {1, std::nullopt, "Shift+Z", "limit_sell"},
         quote("MSFT", 1, 2, 3),
         std::nullopt,
         "No quote for AAPL — press r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker->placed.clear();
        // `set_quote` removes only its own symbol. The MSFT case needs the AAPL quote gone as
        // well, or an order would go out.
        app->state.quotes.clear();
        set_quote(c.price);
        bind({c.binding});
        press(ch(U'Z', Shift));
        // For a case without an order this compares with an empty list, so it also proves that
        // nothing was sent.
        EXPECT_EQ(broker->placed,
                  c.sent ? std::vector<PlacedOrder>{*c.sent} : std::vector<PlacedOrder>{});
        EXPECT_EQ(app->status, c.status);
    }
}

// Half of the position is closed, but at least 1 and no more than is held. A short of 3 buys 1.5;
// for a long of 1 the half, 0.5, is raised to 1; for a long of 0.5 the minimum of 1 is cut back to
// 0.5. In the mixed case only the two AAPL entries count: 8 - 40 = -32, so 16 are bought at the
// ask.
TEST_F(HotkeysTest, CloseHalf) {
    const struct {
        const char* name;
        std::vector<Position> positions;
        std::optional<PlacedOrder> sent;
        const char* status;
    } cases[] = {
        {"a short of 3 buys 1.5 at the ask",
         {position("AAPL", -3)},
         limit("BUY", 1.5, 10.10),
         "Close ½ AAPL ×1 @ 10.10 → ok"},
        {"a long of 1 sells at least 1",
         {position("AAPL", 1)},
         limit("SELL", 1, 10.00),
         "Close ½ AAPL ×1 @ 10.00 → ok"},
        {"a long of 0.5 sells 0.5, never through zero (shown truncated)",
         {position("AAPL", 0.5)},
         limit("SELL", 0.5, 10.00),
         "Close ½ AAPL ×0 @ 10.00 → ok"},
        {"a long of 250 sells 125",
         {position("AAPL", 250)},
         limit("SELL", 125, 10.00),
         "Close ½ AAPL ×125 @ 10.00 → ok"},
        {"the symbol's positions count together, as for the guard",
         {position(std::nullopt, 8), position("MSFT", 8), position("AAPL", 8),
          position("AAPL", -40)},
         limit("BUY", 16, 10.10),
         "Close ½ AAPL ×16 @ 10.10 → ok"},
        {"a flat position would open a short",
         {position("AAPL", 0)},
         std::nullopt,
         "No open position in AAPL"},
        {"no position in the symbol",
         {position("MSFT", 5)},
         std::nullopt,
         "No open position in AAPL"},
    };
    bind({{5.0, 1.0, "Shift+H", "close_half"}});  // quantity and offset are not used
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker->placed.clear();
        // Gives the case its positions and drops the order that the case before it sent.
        hold(c.positions);
        press(ch(U'H', Shift));
        EXPECT_EQ(broker->placed,
                  c.sent ? std::vector<PlacedOrder>{*c.sent} : std::vector<PlacedOrder>{});
        EXPECT_EQ(app->status, c.status);
    }
}

// Closing a short means buying, which needs the ask. The quote has only a bid, and that must not
// stand in for it.
TEST_F(HotkeysTest, CloseHalfWithoutAQuoteForItsSide) {
    bind({{std::nullopt, std::nullopt, "Shift+H", "close_half"}});
    hold({position("AAPL", -3)});
    set_quote(quote("AAPL", 10.00, std::nullopt));
    press(ch(U'H', Shift));
    EXPECT_TRUE(broker->placed.empty());
    EXPECT_EQ(app->status, "No quote for AAPL — press r");
}

// A whole close goes out as a `close_position` call rather than as a priced order. The call names
// the position by its uid or, when it has none, by its position code.
TEST_F(HotkeysTest, ClosePosition) {
    Position keyed = position("AAPL", 10);
    // The uid is left empty, so the call can only name the position by "PC-9".
    keyed.position_key = PositionKey{std::nullopt, std::string("PC-9")};
    const struct {
        const char* name;
        std::vector<Position> positions;
        Calls calls;
        const char* status;
    } cases[] = {
        {"by uid",
         {position("AAPL", 10, std::string("u-1"))},
         {"close_position u-1 AAPL"},
         "Closing AAPL"},
        {"by position code", {keyed}, {"close_position PC-9 AAPL"}, "Closing AAPL"},
        {"a flat position has nothing to close",
         {position("AAPL", 0)},
         {},
         "No open position in AAPL"},
        {"no position in the symbol",
         {position("MSFT", 1, std::string("u-2"))},
         {},
         "No open position in AAPL"},
    };
    bind({{std::nullopt, std::nullopt, "Shift+X", "close_position"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker->calls.clear();
        hold(c.positions);
        press(ch(U'X', Shift));
        // Compares the full list of calls, so a second close or an extra order would fail the case
        // too.
        EXPECT_EQ(broker->calls, c.calls);
        EXPECT_EQ(app->status, c.status);
    }
}

// Each action puts its own label before the same broker error. No ledger reset is needed between
// the cases: `send_order` notes only accepted orders, so the position is still whole when the
// closes come.
TEST_F(HotkeysTest, BrokerFailuresByAction) {
    const struct {
        const char* action;
        const char* status;
    } cases[] = {
        {"limit_buy", "Buy error: HTTP error: 422 rejected"},
        {"limit_sell", "Sell error: HTTP error: 422 rejected"},
        {"close_half", "Close ½ error: HTTP error: 422 rejected"},
        {"close_position", "Close error: HTTP error: 422 rejected"},
    };
    // Both results have to fail, since the limit orders and the half close get the first and the
    // whole close gets the second.
    broker->place_result = fail(CoreError::http("422 rejected"));
    broker->close_result = fail(CoreError::http("422 rejected"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        bind({{std::nullopt, std::nullopt, "Shift+Z", c.action}});
        press(ch(U'Z', Shift));
        EXPECT_EQ(app->status, c.status);
    }
}

// "dance" is in the list to fix the order of the checks: the missing symbol is reported before the
// unknown action.
TEST_F(HotkeysTest, WithoutAnActiveSymbolEveryMatchingBindingSaysSo) {
    app->active_symbol.reset();
    for (const char* action :
         {"limit_buy", "limit_sell", "close_half", "close_position", "dance"}) {
        SCOPED_TRACE(action);
        bind({{std::nullopt, std::nullopt, "Shift+Z", action}});
        // Emptied each time so that the text must come from this press and not from the previous
        // action.
        app->status.clear();
        press(ch(U'Z', Shift));
        EXPECT_EQ(app->status, "No active symbol — navigate to a position or order first");
    }
    // Stands after the loop because no action may have reached the broker.
    EXPECT_TRUE(broker->calls.empty());
}

// Action names are case-sensitive, so "Limit_Buy" is unknown. A press that matches no binding must
// leave the status as it was, which the first half checks.
TEST_F(HotkeysTest, UnknownActionAndUnmatchedKeys) {
    bind({{std::nullopt, std::nullopt, "Shift+Z", "Limit_Buy"}});
    app->status = "untouched";
    press(ch(U'Y', Shift));
    EXPECT_EQ(app->status, "untouched");
    press(ch(U'Z', Shift));
    EXPECT_EQ(app->status, "Unknown hotkey action: Limit_Buy");
    EXPECT_TRUE(broker->calls.empty());
}

// The plain 'Z' also goes to the first binding, because "Shift+Z" accepts a press without Shift
// and stands before "Z". Both presses therefore sell 3 at the bid, and the other two bindings
// never act.
TEST_F(HotkeysTest, TheFirstOfTwoBindingsOnOneKeyWins) {
    bind({{3.0, std::nullopt, "Shift+Z", "limit_sell"},
          {7.0, std::nullopt, "Z", "limit_buy"},
          {9.0, std::nullopt, "Shift+Z", "limit_buy"}});
    press(ch(U'Z', Shift));
    press(ch(U'Z'));
    EXPECT_EQ(broker->placed,
              (std::vector<PlacedOrder>{limit("SELL", 3, 10.00), limit("SELL", 3, 10.00)}));
}

// The main screen handles these keys itself before the bindings get a turn. Each case binds a
// valid order to such a key, so an order would show that the press got through.
TEST_F(HotkeysTest, CommandKeysNeverReachTheBindings) {
    const struct {
        const char* binding;
        term::KeyEvent pressed;
    } cases[] = {
        {"a", ch(U'a')},
        {"Alt+a", ch(U'a', Alt)},
        {"b", ch(U'b')},
        {"Ctrl+c", ch(U'c', Ctrl)},
        {"d", ch(U'd')},
        {"j", ch(U'j')},
        {"k", ch(U'k')},
        {"q", ch(U'q')},
        {"r", ch(U'r')},
        {"s", ch(U's')},
        {"Alt+x", ch(U'x', Alt)},
        {"Tab", key(Key::Tab)},
        {"Shift+Tab", key(Key::Tab, Shift)},
        {"Esc", key(Key::Esc)},
        {"Up", key(Key::Up)},
        {"Down", key(Key::Down)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding);
        // d disconnects and the letters open popups: start each case connected on Main.
        connect_with_aapl();
        // The fixture has a position, a quote and an active symbol, so this binding would place an
        // order if it were reached.
        bind({{std::nullopt, std::nullopt, c.binding, "limit_buy"}});
        press(c.pressed);
        EXPECT_TRUE(broker->placed.empty());
    }
}

// The counterpart of the test above: these keys are free for bindings. "Shift+Q" is among them
// although 'q' is a command, because the two letters have different key codes.
TEST_F(HotkeysTest, OtherKeysReachTheBindings) {
    const struct {
        const char* binding;
        term::KeyEvent pressed;
    } cases[] = {
        {"Enter", key(Key::Enter)},
        {"Backspace", key(Key::Backspace)},
        {"Left", key(Key::Left)},
        {"Right", key(Key::Right)},
        {"Space", ch(U' ')},
        {"Shift+Q", ch(U'Q', Shift)},
        {"e", ch(U'e')},
        {"Ctrl+e", ch(U'e', Ctrl)},
        {"7", ch(U'7')},
        {"%", ch(U'%')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding);
        bind({{std::nullopt, std::nullopt, c.binding, "limit_buy"}});
        broker->placed.clear();
        EXPECT_FALSE(press(c.pressed));
        // Without quantity or offset the binding buys 1 at the ask, so each press must give this
        // same order.
        EXPECT_EQ(broker->placed, std::vector<PlacedOrder>{limit("BUY", 1, 10.10)});
    }
}

// Neither text yields a chord. The presses include parts of the texts, such as '+', 'F' and '5',
// as well as the real F5 key, to show that no fragment is matched.
TEST_F(HotkeysTest, UnparsableBindingsNeverFire) {
    bind({{std::nullopt, std::nullopt, "Shift+", "limit_buy"},
          {std::nullopt, std::nullopt, "F5", "limit_buy"}});
    app->status = "untouched";
    for (const auto& pressed :
         {key(Key::F5), ch(U'+'), ch(U'+', Shift), ch(U'F', Shift), ch(U'5'), key(Key::Enter)}) {
        press(pressed);
    }
    EXPECT_TRUE(broker->calls.empty());
    EXPECT_EQ(app->status, "untouched");
}

}  // namespace
}  // namespace velquor::app

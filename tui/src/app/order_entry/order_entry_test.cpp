/*
 * Exercises the order popup through key presses, with a fake broker that records subscriptions and
 * placed orders. Most tests open the form with b or s, walk the fields with Tab, and compare the
 * form, the mode or the broker's records. The tab order is therefore part of nearly every setup:
 * Symbol, Qty, Price, Side, Type, Tif, with Stop after Price for stop types. Table-driven tests
 * close the popup with Esc at the end of each case, because b would otherwise be typed into the
 * open form.
 */
#include "app/order_entry/order_entry.hpp"

#include <gtest/gtest.h>

#include "app/active_symbol.hpp"
#include "app_fixture.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Key;
using term::KeyModifiers;
using Calls = std::vector<std::string>;

class OrderEntryTest : public AppFixture {
protected:
    // The broker must be connected first, since the popup does not open without one. AAPL's bid,
    // ask and last price all differ, so an expected price shows which of them was used.
    OrderEntryTest() {
        connect_fake();
        app->state.apply(event::Positions{"A1", {position("AAPL", 100)}});
        app->state.apply(event::PriceUpdate{quote("AAPL", 190.10, 190.25, 190.00)});
    }

    // Opens an empty form with b and fills it by keys; `market` toggles the order type.
    void fill(std::string_view symbol, std::string_view quantity, std::string_view price,
              bool market = false) {
        press(ch(U'b'));
        // Guards the setup: with a selected row or an active symbol the form would open on Qty,
        // and the symbol's letters would be dropped there.
        EXPECT_EQ(app->order_form.field, OrderField::Symbol);
        type(symbol);
        press(key(Key::Tab));
        type(quantity);
        press(key(Key::Tab));
        type(price);
        if (market) {
            // From Price, two Tabs pass Side and reach Type, where Space turns LIMIT into MARKET.
            // The focus then ends on Type; without `market` it ends on Price.
            press({key(Key::Tab), key(Key::Tab), ch(U' ')});
        }
    }

    OrderForm& form() { return app->order_form; }
};

TEST_F(OrderEntryTest, OpensOnQuantityWithTheSelectedSymbolAndItsSidePrice) {
    app->positions_view.selected = 0;
    press(ch(U'b'));
    EXPECT_EQ(app->mode, Mode::OrderEntry);
    // Starts from a default form, so the comparison also covers the fields not named here, such as
    // the type and the time in force.
    OrderForm expected;
    expected.symbol = "AAPL";
    expected.price = "190.25";
    expected.field = OrderField::Qty;
    EXPECT_EQ(form(), expected);
    EXPECT_EQ(broker->calls, Calls{"subscribe_quotes AAPL"});

    // Opening again builds a new form, so the price is now the bid, 190.10, rather than the ask
    // left from the first opening.
    press(key(Key::Esc));
    press(ch(U's'));
    expected.side = OrderSide::Sell;
    expected.price = "190.10";
    EXPECT_EQ(form(), expected);
}

TEST_F(OrderEntryTest, StartingSymbolAndReferencePrice) {
    // Each case varies the source of the symbol, the quote's fields and the side. A buy takes the
    // ask, or the last price if there is no ask; a bid alone gives it nothing, so the price stays
    // empty. The form's price is rounded to two decimals: 251.126 becomes 251.13 and 249.999
    // becomes 250.00.
    const struct {
        const char* name;
        bool orders_focused;
        std::optional<std::size_t> selected;
        std::optional<std::string> active_symbol;
        PriceQuote tsla_quote;
        char32_t side_key;
        const char* symbol;
        const char* price;
    } cases[] = {
        {"the selected order's instrument", true, 0, std::nullopt, quote("TSLA", 250.5, 251.126),
         U'b', "TSLA", "251.13"},
        {"the last price when the ask is absent", true, 0, std::nullopt,
         quote("TSLA", 250.5, std::nullopt, 249.999), U'b', "TSLA", "250.00"},
        {"the bid for a sell", true, 0, std::nullopt, quote("TSLA", 250.5, 251.0), U's', "TSLA",
         "250.50"},
        {"no usable price", true, 0, std::nullopt, quote("TSLA", 250.5, std::nullopt), U'b', "TSLA",
         ""},
        {"the active symbol without a selection", true, std::nullopt, "TSLA", quote("TSLA", 1, 2),
         U'b', "TSLA", "2.00"},
        {"the active symbol for a position without symbol", false, 1, "TSLA", quote("TSLA", 1, 2),
         U's', "TSLA", "1.00"},
    };
    // Becomes index 1, after the fixture's AAPL. Having no symbol, it forces the fallback to the
    // active one.
    app->state.positions.push_back(position(std::nullopt, 5));
    merge_orders(app->seen_orders, {working_order("c1", "TSLA", "t1")}, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker->calls.clear();
        // Removes the previous case's quote, so an ask or last price from it cannot supply this
        // case's price.
        app->state.quotes.erase("TSLA");
        app->state.apply(event::PriceUpdate{c.tsla_quote});
        app->orders_focused = c.orders_focused;
        (c.orders_focused ? app->orders_view : app->positions_view).selected = c.selected;
        app->active_symbol = c.active_symbol;
        press(ch(c.side_key));
        EXPECT_EQ(form().symbol, c.symbol);
        EXPECT_EQ(form().price, c.price);
        EXPECT_EQ(form().field, OrderField::Qty);
        // The calls were cleared at the start of the case, so this proves that one opening makes
        // exactly one subscription.
        EXPECT_EQ(broker->calls, Calls{"subscribe_quotes TSLA"});
        press(key(Key::Esc));
    }
}

TEST_F(OrderEntryTest, WithoutSelectionOrActiveSymbolTheFormStartsEmpty) {
    // Leftovers from an earlier order are planted to show that opening discards them.
    form().quantity = "50";
    form().message = "Sent: earlier";
    press(ch(U'b'));
    EXPECT_EQ(app->mode, Mode::OrderEntry);
    EXPECT_EQ(form(), OrderForm{});
    // With no symbol there is nothing to subscribe to.
    EXPECT_TRUE(broker->calls.empty());
}

TEST_F(OrderEntryTest, TypedSymbolIsUpperCasedAndThePriceFillsInOnceAQuoteIsKnown) {
    press(ch(U'b'));
    type("msft");
    EXPECT_EQ(form().symbol, "MSFT");
    EXPECT_EQ(form().price, "");

    // Applying a quote changes only the account state. The form picks it up in the prefill that
    // follows a key.
    app->state.apply(event::PriceUpdate{quote("MSFT", 410.0, 410.5)});
    EXPECT_EQ(form().price, "");  // nothing happens until a key is pressed
    press(key(Key::Right));       // a key that changes nothing on Symbol
    EXPECT_EQ(form().symbol, "MSFT");
    EXPECT_EQ(form().price, "410.50");

    // A price already there is never overwritten: not by a new quote, not by the side.
    app->state.apply(event::PriceUpdate{quote("MSFT", 420.0, 420.5)});
    // Three Tabs lead from Symbol over Qty and Price to Side, where Space switches to SELL. The
    // price is not empty, so neither the new bid of 420.00 nor the new ask replaces 410.50.
    press({key(Key::Tab), key(Key::Tab), key(Key::Tab), ch(U' ')});
    EXPECT_EQ(form().side, OrderSide::Sell);
    EXPECT_EQ(form().price, "410.50");
}

TEST_F(OrderEntryTest, ClearingThePriceRefillsItFromTheQuoteForTheCurrentSide) {
    press(ch(U'b'));
    // The price fills in on the last letter, when the text first matches a symbol with a quote.
    // The side is still BUY then, hence the ask.
    type("AAPL");
    press({key(Key::Tab), key(Key::Tab), key(Key::Tab), ch(U' ')});  // side SELL
    ASSERT_EQ(form().price, "190.25");  // filled while the side was still BUY
    press(key(Key::Tab, KeyModifiers::Shift));
    ASSERT_EQ(form().field, OrderField::Price);
    // Six presses remove the six characters of 190.25. The sixth leaves the field empty, and the
    // prefill in that same press puts in the bid for SELL.
    for (int i = 0; i < 6; ++i) {
        press(key(Key::Backspace));
    }
    EXPECT_EQ(form().price, "190.10");
}

TEST_F(OrderEntryTest, CharactersByField) {
    press(ch(U'b'));
    // The symbol field accepts spaces, points and non-ASCII letters. Only a to z are raised, so é
    // stays small.
    type("b r.k");
    press(ch(U'é'));
    EXPECT_EQ(form().symbol, "B R.Ké");

    press(key(Key::Tab));
    // Letters, spaces and the minus sign are dropped one by one and the rest is kept, so 1a2.5 -
    // leaves 12.5. A negative quantity cannot be typed.
    type("1a2.5 -");
    EXPECT_EQ(form().quantity, "12.5");

    press(key(Key::Tab));
    // The comma is dropped, not turned into a point: 9,9.0 becomes 99.0. The symbol has no quote,
    // so nothing was prefilled.
    type("x9,9.0");
    EXPECT_EQ(form().price, "99.0");

    press(key(Key::Tab));
    ASSERT_EQ(form().field, OrderField::Side);
    type("s1");  // other characters on a choice are ignored
    EXPECT_EQ(form().side, OrderSide::Buy);
    press(ch(U' '));
    EXPECT_EQ(form().side, OrderSide::Sell);
    press(ch(U' '));
    EXPECT_EQ(form().side, OrderSide::Buy);
    // On a choice there is no focused text, so Backspace must leave all three text fields alone.
    press(key(Key::Backspace));
    EXPECT_EQ(form().quantity, "12.5");
    EXPECT_EQ(form().price, "99.0");
    EXPECT_EQ(form().symbol, "B R.Ké");
}

TEST_F(OrderEntryTest, ArrowsToggleOnlyTheFocusedChoice) {
    press(ch(U'b'));
    type("AB");
    // On a text field the arrows change nothing, which the comparison with a form holding only the
    // symbol confirms.
    press({key(Key::Left), key(Key::Right)});
    OrderForm typed;
    typed.symbol = "AB";
    EXPECT_EQ(form(), typed);

    press({key(Key::Tab), key(Key::Tab), key(Key::Tab), key(Key::Tab)});
    ASSERT_EQ(form().field, OrderField::Type);
    // Without the montage there are just two types, so going back from LIMIT also gives MARKET.
    press(key(Key::Left));
    EXPECT_EQ(form().order_type, OrderKind::Market);
    press(key(Key::Tab));
    press(key(Key::Right));
    EXPECT_EQ(form().tif, TimeInForce::Gtc);
    // The type and side are checked again to show that a toggle on Tif leaves the other choices as
    // they were.
    EXPECT_EQ(form().order_type, OrderKind::Market);
    EXPECT_EQ(form().side, OrderSide::Buy);
    press(ch(U' '));
    EXPECT_EQ(form().tif, TimeInForce::Day);
}

TEST_F(OrderEntryTest, BackspaceRemovesTheLastCharacterOfTheFocusedText) {
    press(ch(U'b'));
    type("AB");
    // This letter takes two bytes in UTF-8. One Backspace has to remove both; dropping a single
    // byte would leave a broken character after AB.
    press(ch(U'é'));
    press(key(Key::Backspace));
    EXPECT_EQ(form().symbol, "AB");
    press(key(Key::Backspace));
    EXPECT_EQ(form().symbol, "A");
    press(key(Key::Tab));
    type("15");
    press(key(Key::Backspace));
    EXPECT_EQ(form().quantity, "1");
    EXPECT_EQ(form().symbol, "A");
}

TEST_F(OrderEntryTest, FocusCyclesBothWays) {
    using F = OrderField;
    press(ch(U'b'));
    std::vector<F> forwards;
    // Six presses visit all six fields of a limit form and end on Symbol again, so the backward
    // walk starts from the same place.
    for (int i = 0; i < 6; ++i) {
        press(key(Key::Tab));
        forwards.push_back(form().field);
    }
    EXPECT_EQ(forwards, (std::vector<F>{F::Qty, F::Price, F::Side, F::Type, F::Tif, F::Symbol}));
    std::vector<F> backwards;
    for (int i = 0; i < 6; ++i) {
        press(key(Key::Tab, KeyModifiers::Shift));
        backwards.push_back(form().field);
    }
    EXPECT_EQ(backwards, (std::vector<F>{F::Tif, F::Type, F::Side, F::Price, F::Qty, F::Symbol}));
}

TEST_F(OrderEntryTest, TabLeavingATypedSymbolSubscribesItsQuotes) {
    press(ch(U'b'));
    // Stepping back from Symbol wraps to Tif, and the next Tab wraps forward to Symbol again.
    press(key(Key::Tab, KeyModifiers::Shift));  // empty symbol: nothing to subscribe
    press(key(Key::Tab));
    EXPECT_TRUE(broker->calls.empty());

    type("nvda");
    press(key(Key::Tab));
    EXPECT_EQ(broker->calls, Calls{"subscribe_quotes NVDA"});
    press(key(Key::Tab));  // from Qty: no subscription
    // The Tab before this reached Price; these four pass Side, Type and Tif and return to Symbol.
    press({key(Key::Tab), key(Key::Tab), key(Key::Tab), key(Key::Tab)});
    ASSERT_EQ(form().field, OrderField::Symbol);
    // Leaving backwards subscribes as well. The second identical call shows that the popup does
    // not remember which symbols it has already asked for.
    press(key(Key::Tab, KeyModifiers::Shift));
    EXPECT_EQ(broker->calls, (Calls{"subscribe_quotes NVDA", "subscribe_quotes NVDA"}));
}

TEST_F(OrderEntryTest, SubmitChecksStopAtTheFirstFailure) {
    // Several cases are wrong in more than one field, so the message shows which check ran first.
    // An empty symbol with a lone point as quantity, for example, must report the symbol.
    const struct {
        const char* name;
        bool connected;
        const char* symbol;
        const char* quantity;
        const char* price;
        bool market;
        const char* message;
    } cases[] = {
        {"no broker comes first", false, "", "", "", false, "Not connected"},
        {"empty symbol before the quantity", true, "", ".", "", false, "Enter symbol"},
        {"a symbol of spaces", true, "   ", "1", "1", false, "Enter symbol"},
        {"a lone point", true, "ZZZ", ".", "190", false, "Enter valid quantity"},
        {"an empty quantity", true, "ZZZ", "", "190", false, "Enter valid quantity"},
        {"a zero quantity", true, "ZZZ", "0.0", "190", false, "Enter valid quantity"},
        {"a quantity of two points", true, "ZZZ", "1.2.3", "190", false, "Enter valid quantity"},
        {"a zero limit price", true, "ZZZ", "1", "0", false, "Enter valid price"},
        {"a lone point as price", true, "ZZZ", "1", ".", false, "Enter valid price"},
        {"an empty limit price", true, "ZZZ", "1", "", false, "Enter valid price"},
        {"a market order still needs a quantity", true, "ZZZ", "", "", true,
         "Enter valid quantity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the broker back after the case that removed it, as b opens no form without one.
        app->broker = broker;
        fill(c.symbol, c.quantity, c.price, c.market);
        // ZZZ has no quote, so the price is exactly what was typed.
        if (!c.connected) {
            // Taken away only after filling, which models a connection lost while the popup is
            // open.
            app->broker.reset();
        }
        press(key(Key::Enter));
        EXPECT_EQ(form().message, c.message);
        EXPECT_EQ(app->mode, Mode::OrderEntry);
        // The fixture keeps its own handle on the fake broker, so its records can be read even
        // while the application has none.
        EXPECT_TRUE(broker->placed.empty());
        press(key(Key::Esc));
    }
}

TEST_F(OrderEntryTest, SubmitSendsTheTypedOrder) {
    // The cases cover the clean-up of the symbol, each of the three choices, and a market order
    // whose price text is empty or would fail the limit check. A market order carries no limit
    // price either way.
    const struct {
        const char* name;
        const char* symbol;
        const char* quantity;
        const char* price;
        std::vector<term::KeyEvent> choices;  // pressed with the focus on Side
        PlacedOrder sent;
    } cases[] = {
        {"a limit buy",
         "  nvda ",
         "0.5",
         "120.5",
         {},
         {"NVDA", "BUY", "LIMIT", 0.5, 120.5, std::nullopt, "DAY", std::nullopt, std::nullopt}},
        {"a market sell with an empty price",
         "NVDA",
         "3",
         "",
         {ch(U' '), key(Key::Tab), ch(U' '), key(Key::Tab), ch(U' ')},
         {"NVDA", "SELL", "MARKET", 3, std::nullopt, std::nullopt, "GTC", std::nullopt,
          std::nullopt}},
        {"a market order ignores a bad price",
         "NVDA",
         "2",
         "0",
         {key(Key::Tab), key(Key::Left)},
         {"NVDA", "BUY", "MARKET", 2, std::nullopt, std::nullopt, "DAY", std::nullopt,
          std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker->placed.clear();
        fill(c.symbol, c.quantity, c.price);
        // The focus moves from Price to Side, where the choices of each case begin. In the market
        // sell, Space sets SELL, then MARKET, then GTC, with a Tab between them.
        press(key(Key::Tab));
        for (const auto& pressed : c.choices) {
            press(pressed);
        }
        // A marker value: the answer belongs in the form's message, so the status line must still
        // hold this text afterwards.
        app->status = "untouched";
        const OrderForm before = form();
        press(key(Key::Enter));
        EXPECT_EQ(broker->placed, std::vector<PlacedOrder>{c.sent});
        EXPECT_EQ(form().message, "Sent: ok");
        OrderForm after = form();
        // Levels the one field that sending may change, so the comparison proves that the others
        // were left alone. The symbol, for one, keeps its spaces and small letters, since the
        // cleaned text goes only into the order.
        after.message = before.message;
        EXPECT_EQ(after, before);
        EXPECT_EQ(app->mode, Mode::OrderEntry);
        EXPECT_EQ(app->status, "untouched");
        press(key(Key::Esc));
    }
}

TEST_F(OrderEntryTest, BrokerAnswersGoToTheMessageLineAndTheFormStays) {
    broker->place_result = std::string("Order 5521 accepted");
    fill("aapl", "10", "");
    // Nothing was typed as price, so the ask was filled in once the symbol read AAPL.
    ASSERT_EQ(form().price, "190.25");
    press(key(Key::Enter));
    EXPECT_EQ(form().message, "Sent: Order 5521 accepted");

    broker->place_result = fail(CoreError::http("400 Bad Request: insufficient buying power"));
    // The form is still complete after the first answer, so Enter alone sends the same order
    // again.
    press(key(Key::Enter));
    EXPECT_EQ(form().message, "Error: HTTP error: 400 Bad Request: insufficient buying power");
    EXPECT_EQ(form().symbol, "AAPL");
    EXPECT_EQ(form().quantity, "10");
    EXPECT_EQ(form().price, "190.25");
    // Filling ended on Price, and sending does not move the focus.
    EXPECT_EQ(form().field, OrderField::Price);
    EXPECT_EQ(app->mode, Mode::OrderEntry);
    // The broker records the order it refuses too, so both presses count.
    ASSERT_EQ(broker->placed.size(), 2u);
    EXPECT_EQ(broker->placed[1], (PlacedOrder{"AAPL", "BUY", "LIMIT", 10, 190.25, std::nullopt,
                                              "DAY", std::nullopt, std::nullopt}));
}

TEST_F(OrderEntryTest, EscHidesTheFormWithItsContents) {
    fill("aapl", "7", "");
    const OrderForm typed = form();
    press(key(Key::Esc));
    EXPECT_EQ(app->mode, Mode::Main);
    // Esc changes only the mode. The contents are dropped later, when the popup is next opened.
    EXPECT_EQ(form(), typed);
    EXPECT_TRUE(broker->placed.empty());
}

// The montage's stop types, on a form for ZZZ (no quote, so prices are what was typed).
class StopOrderEntryTest : public OrderEntryTest {
protected:
    // An empty montage configuration is enough to bring the two stop types into the type cycle.
    StopOrderEntryTest() { app->config.montage = MontageConfig{}; }

    // Opens an empty form, fills symbol, quantity and limit price, presses Space on Type
    // `toggles` times, then goes back to Stop (present only for a stop type) to type `stop`.
    void fill_stop(std::string_view quantity, std::string_view price, int toggles,
                   std::string_view stop) {
        fill("ZZZ", quantity, price);
        // From Price over Side to Type. Stop is not yet in the tab order, because the form is
        // still a limit order.
        press({key(Key::Tab), key(Key::Tab)});
        ASSERT_EQ(form().field, OrderField::Type);
        for (int i = 0; i < toggles; ++i) {
            press(ch(U' '));
        }
        // Going back from Type passes Side and lands on Stop, which sits between Price and Side.
        // This holds only with 2 or 3 toggles, STOP or STOP_LIMIT.
        press({key(Key::Tab, KeyModifiers::Shift), key(Key::Tab, KeyModifiers::Shift)});
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_EQ(form().field, OrderField::Stop);
        type(stop);
    }
};

TEST_F(OrderEntryTest, TypeToggleCyclesByMontage) {
    using K = OrderKind;
    // The expected lists follow the type after each press, starting from LIMIT. With the montage
    // the cycle has four types and Left walks it in reverse; without it the two types alternate in
    // both directions.
    const struct {
        const char* name;
        bool montage;
        term::KeyEvent pressed;
        std::vector<K> seen;
    } cases[] = {
        {"Space without montage", false, ch(U' '), {K::Market, K::Limit, K::Market, K::Limit}},
        {"Left without montage", false, key(Key::Left), {K::Market, K::Limit, K::Market}},
        {"Space with montage", true, ch(U' '), {K::Market, K::Stop, K::StopLimit, K::Limit}},
        {"Right with montage", true, key(Key::Right), {K::Market, K::Stop, K::StopLimit, K::Limit}},
        {"Left with montage goes back", true, key(Key::Left),
         {K::StopLimit, K::Stop, K::Market, K::Limit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, since the popup reads the configuration again on each key.
        app->config.montage =
            c.montage ? std::optional(MontageConfig{}) : std::optional<MontageConfig>();
        press(ch(U'b'));
        press({key(Key::Tab), key(Key::Tab), key(Key::Tab), key(Key::Tab)});
        ASSERT_EQ(form().field, OrderField::Type);
        std::vector<K> seen;
        for (std::size_t i = 0; i < c.seen.size(); ++i) {
            press(c.pressed);
            seen.push_back(form().order_type);
        }
        EXPECT_EQ(seen, c.seen);
        press(key(Key::Esc));
    }
}

TEST_F(StopOrderEntryTest, StopPriceIsInTheTabOrderOnlyForStopTypes) {
    using F = OrderField;
    // A plain stop keeps Price in its tab order although it sends no limit price, just as a market
    // order does.
    const struct {
        const char* name;
        int toggles;  // from LIMIT
        std::vector<F> forwards;
    } cases[] = {
        {"limit", 0, {F::Qty, F::Price, F::Side, F::Type, F::Tif, F::Symbol}},
        {"market", 1, {F::Qty, F::Price, F::Side, F::Type, F::Tif, F::Symbol}},
        {"stop", 2, {F::Qty, F::Price, F::Stop, F::Side, F::Type, F::Tif, F::Symbol}},
        {"stop limit", 3, {F::Qty, F::Price, F::Stop, F::Side, F::Type, F::Tif, F::Symbol}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        press(ch(U'b'));
        // The focus is set directly, so that choosing the type does not depend on the tab order
        // under test.
        form().field = F::Type;
        for (int i = 0; i < c.toggles; ++i) {
            press(ch(U' '));
        }
        form().field = F::Symbol;
        std::vector<F> forwards;
        // The number of presses follows the expected list, six or seven, so each walk ends on
        // Symbol, where the next one starts.
        for (std::size_t i = 0; i < c.forwards.size(); ++i) {
            press(key(Key::Tab));
            forwards.push_back(form().field);
        }
        EXPECT_EQ(forwards, c.forwards);
        std::vector<F> backwards;
        for (std::size_t i = 0; i < c.forwards.size(); ++i) {
            press(key(Key::Tab, KeyModifiers::Shift));
            backwards.push_back(form().field);
        }
        // Skips the final Symbol, reverses the rest and puts Symbol at the end. For a limit order
        // this gives Tif, Type, Side, Price, Qty, Symbol.
        std::vector<F> reversed(c.forwards.rbegin() + 1, c.forwards.rend());
        reversed.push_back(F::Symbol);
        EXPECT_EQ(backwards, reversed);
        press(key(Key::Esc));
    }
}

TEST_F(StopOrderEntryTest, StopPriceTakesDigitsAndPointsAndBackspace) {
    fill_stop("1", "5", 2, "1a2.5 -");
    EXPECT_EQ(form().stop_price, "12.5");
    press(key(Key::Backspace));
    // The point may stand at the end while editing, because the text is parsed only on Enter.
    EXPECT_EQ(form().stop_price, "12.");
    EXPECT_EQ(form().price, "5");
}

TEST_F(StopOrderEntryTest, SubmitChecksTheStopPriceLikeTheLimitPrice) {
    // The plain stop cases leave the limit price empty, so their message can come only from the
    // stop price. For a stop limit the limit price is checked first: with 0 in both fields, that
    // is the one reported.
    const struct {
        const char* name;
        const char* price;
        int toggles;
        const char* stop;
        const char* message;
    } cases[] = {
        {"stop: an empty stop price", "", 2, "", "Enter valid stop price"},
        {"stop: a zero stop price", "", 2, "0", "Enter valid stop price"},
        {"stop: a lone point", "", 2, ".", "Enter valid stop price"},
        {"stop: two points", "", 2, "1.2.3", "Enter valid stop price"},
        {"stop limit: the limit price first", "0", 3, "0", "Enter valid price"},
        {"stop limit: then the stop price", "10", 3, "", "Enter valid stop price"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill_stop("1", c.price, c.toggles, c.stop);
        press(key(Key::Enter));
        EXPECT_EQ(form().message, c.message);
        EXPECT_EQ(app->mode, Mode::OrderEntry);
        EXPECT_TRUE(broker->placed.empty());
        press(key(Key::Esc));
    }
}

TEST_F(StopOrderEntryTest, SubmitSendsStopTickets) {
    const struct {
        const char* name;
        const char* price;
        int toggles_after_stop;  // Space presses on Type once the stop price is typed on STOP
        PlacedOrder sent;
    } cases[] = {
        {"stop: the stop price and no limit, whatever the price field says", "0", 0,
         {"ZZZ", "BUY", "STOP", 4, std::nullopt, 98.5, "DAY", std::nullopt, std::nullopt}},
        {"stop limit: both prices", "99.25", 1,
         {"ZZZ", "BUY", "STOP_LIMIT", 4, 99.25, 98.5, "DAY", std::nullopt, std::nullopt}},
        {"limit: the stop price typed before stays home", "99.25", 2,
         {"ZZZ", "BUY", "LIMIT", 4, 99.25, std::nullopt, "DAY", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker->placed.clear();
        // Two toggles put the form on STOP, so that a stop price can be typed before the case
        // moves on to its final type.
        fill_stop("4", c.price, 2, "98.5");
        form().field = OrderField::Type;
        // From STOP, one more press gives STOP_LIMIT and two give LIMIT. In the last case 98.5 is
        // still in the form's text, but a limit order does not read it.
        for (int i = 0; i < c.toggles_after_stop; ++i) {
            press(ch(U' '));
        }
        press(key(Key::Enter));
        EXPECT_EQ(broker->placed, std::vector<PlacedOrder>{c.sent});
        EXPECT_EQ(form().message, "Sent: ok");
        press(key(Key::Esc));
    }
}

TEST_F(StopOrderEntryTest, TheGuardJudgesAStopAtItsStopPrice) {
    RiskLimits risk;
    risk.max_order_notional = 1000;
    app->config.risk = risk;
    // The price is left empty and ZZZ has no quote, so the amount can come only from the stop
    // price: 10 × 150 = 1500, above the limit of 1000.
    fill_stop("10", "", 2, "150");
    press(key(Key::Enter));
    EXPECT_EQ(form().message, "Blocked: notional 1500.00 exceeds 1000.00 (max order notional)");
    EXPECT_TRUE(broker->placed.empty());

    // A blocked order leaves the focus on Stop, so two presses shorten 150 to 1.
    press(key(Key::Backspace));
    press(key(Key::Backspace));  // a stop at 1: 10 × 1 is inside the limit
    press(key(Key::Enter));
    EXPECT_EQ(form().message, "Sent: ok");
    ASSERT_EQ(broker->placed.size(), 1u);
    EXPECT_EQ(broker->placed[0].stop_price, 1.0);
}

TEST_F(OrderEntryTest, AChosenSymbolWinsOverTheSelectedRow) {
    app->state.apply(event::Positions{"A1", {position("AAPL", 100), position("TSLA", 5)}});
    app->positions_view.selected = 0;
    pass();
    // MSFT is in neither position, so its ask of 410.50 on the form shows that both the symbol and
    // the price come from the choice.
    app->state.apply(event::PriceUpdate{quote("MSFT", 410.0, 410.5)});
    choose_active_symbol(*app, "MSFT");
    pass();  // the row has not moved: MSFT stays active
    // Drops the calls made during the setup, so the check below sees only the subscription made on
    // opening.
    broker->calls.clear();
    press(ch(U'b'));
    EXPECT_EQ(form().symbol, "MSFT");
    EXPECT_EQ(form().price, "410.50");
    EXPECT_EQ(broker->calls, Calls{"subscribe_quotes MSFT"});

    press(key(Key::Esc));
    // Down goes from AAPL at index 0 to TSLA at index 1. After the pass the form takes its symbol
    // from the row again.
    press(key(Key::Down));  // the row moves: the chosen symbol gives way
    pass();
    press(ch(U'b'));
    EXPECT_EQ(form().symbol, "TSLA");
}

}  // namespace
}  // namespace velquor::app

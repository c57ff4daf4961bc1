/*
 * Draws the order entry popup on a test screen and compares cells and styles at fixed positions.
 * Most tests set the form, the config or the quotes, draw, and then look at one row of the popup;
 * the table-driven ones do so once for each case on the same app, so a case must set whatever an
 * earlier one changed. The positions come from the centred box, so a change to the popup's width
 * or line count moves the expected coordinates. Rows are counted from the first inner row: quote
 * 0, fields 2, choices 3, and the message at 4, or at 5 with the montage.
 */
#include "app/order_entry/order_entry_view.hpp"

#include <gtest/gtest.h>

#include "popup_looks.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Color;
using term::Span;
using term::Style;

// On the 120 × 40 screen of `draw()`, the popup's first inner cell.
constexpr std::uint16_t kOrderX = 18;  // 86 wide, 8 high: box at (17, 16)
// The first row inside the border. Six lines and two borders make the box 8 high, and (40 - 8) / 2
// puts its top at 16.
constexpr std::uint16_t kOrderY = 17;
// The 86 columns of the box without its left and right border.
constexpr std::uint16_t kOrderWidth = 84;

// Checks two opposite corners, the title on the top border, and the two blank rows, 1 and 5. The
// bottom right corner is at the box origin plus 85 and 7, one less than its width and height.
TEST_F(PopupViewsTest, OrderEntryFrame) {
    app->mode = Mode::OrderEntry;
    const auto screen = draw();
    EXPECT_TRUE(shows_spans(screen, 17, 16, {{"┌", Style{}.fg(Color::Cyan)}}));
    EXPECT_TRUE(shows_spans(screen, kOrderX, kOrderY - 1, {{" Order Entry ", plain}}));
    EXPECT_TRUE(shows_spans(screen, 17 + 85, 16 + 7, {{"┘", Style{}.fg(Color::Cyan)}}));
    EXPECT_EQ(cells_text(screen, kOrderX, kOrderY + 1, kOrderWidth), padded("", kOrderWidth));
    EXPECT_EQ(cells_text(screen, kOrderX, kOrderY + 5, kOrderWidth), padded("", kOrderWidth));
}

// Covers each way the quote line can end: no symbol, no stored quote, and several mixes of present
// and missing prices. The quote() helper takes bid, ask and last in that order, as the first
// priced case shows.
TEST_F(PopupViewsTest, OrderEntryQuoteLine) {
    const struct {
        const char* name;
        const char* symbol;
        std::optional<PriceQuote> price;
        std::vector<Span> spans;
    } cases[] = {
        {"no symbol", "", std::nullopt, {{"  type a symbol, then Tab to Qty", gray}}},
        {"no quote",
         "AAPL",
         std::nullopt,
         {{"  ", plain}, {"AAPL", cyan_bold}, {"  no quote yet", gray}}},
        {"every price",
         "AAPL",
         quote("AAPL", 189.5, 190.25, 190),
         {{"  ", plain},
          {"AAPL", cyan_bold},
          {"  ", plain},
          {"Bid ", gray},
          {"189.50", green_bold},
          {"  ", plain},
          {"Ask ", gray},
          {"190.25", red_bold},
          {"  ", plain},
          {"Last ", gray},
          {"190.00", white},
          {"  ", plain}}},
        {"last only",
         "AAPL",
         quote("AAPL", std::nullopt, std::nullopt, 7.005),
         {{"  ", plain}, {"AAPL", cyan_bold}, {"  ", plain}, {"Last ", gray}, {"7.00", white}}},
        {"ask only",
         "AAPL",
         quote("AAPL", std::nullopt, 3),
         {{"  ", plain},
          {"AAPL", cyan_bold},
          {"  ", plain},
          {"Ask ", gray},
          {"3.00", red_bold},
          {"  ", plain},
          {"  ", plain}}},
        {"the quote of the exact text",
         "aapl",
         quote("AAPL", 1, 2),
         {{"  ", plain}, {"aapl", cyan_bold}, {"  no quote yet", gray}}},
    };
    app->mode = Mode::OrderEntry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one app, so a quote left by an earlier case would turn a "no quote yet"
        // case into a priced one.
        app->state.quotes.clear();
        // Cases without a price leave the map empty, which is what leads to the "no quote yet"
        // text.
        if (c.price) {
            app->state.apply(event::PriceUpdate{*c.price});
        }
        app->order_form.symbol = c.symbol;
        const auto screen = draw();
        EXPECT_TRUE(shows_spans(screen, kOrderX, kOrderY, c.spans));
        // The joined span texts, padded to the inner width, are compared with the whole row. This
        // catches stray text after the last span, which the span check alone does not look for.
        std::string text;
        for (const auto& span : c.spans) {
            text += span.content;
        }
        EXPECT_EQ(cells_text(screen, kOrderX, kOrderY, kOrderWidth), padded(text, kOrderWidth));
    }
}

// An unfocused value is padded to its column width, 12 for the symbol, 8 for the quantity and 10
// for the price. The focused one is only its text and the cursor block, so the labels after it
// move left: with the symbol focused, "   Qty " starts right after "AAPL▌". Focus on a choice such
// as TIF leaves all three values padded. The "ÅÉ" case expects ten blanks after two characters,
// though they take four bytes in UTF-8.
TEST_F(PopupViewsTest, OrderEntryValueCells) {
    const struct {
        const char* name;
        const char* symbol;
        OrderField field;
        std::vector<Span> spans;
    } cases[] = {
        {"symbol focused",
         "AAPL",
         OrderField::Symbol,
         {{"  Symbol ", gray},
          {"AAPL▌", cursor},
          {"   Qty ", gray},
          {"5       ", white},
          {"   Price ", gray},
          {"190.25    ", white}}},
        {"quantity focused",
         "AAPL",
         OrderField::Qty,
         {{"  Symbol ", gray},
          {"AAPL        ", white},
          {"   Qty ", gray},
          {"5▌", cursor},
          {"   Price ", gray},
          {"190.25    ", white}}},
        {"price focused",
         "AAPL",
         OrderField::Price,
         {{"  Symbol ", gray},
          {"AAPL        ", white},
          {"   Qty ", gray},
          {"5       ", white},
          {"   Price ", gray},
          {"190.25▌", cursor}}},
        {"a choice focused",
         "AAPL",
         OrderField::Tif,
         {{"  Symbol ", gray},
          {"AAPL        ", white},
          {"   Qty ", gray},
          {"5       ", white},
          {"   Price ", gray},
          {"190.25    ", white}}},
        {"padding counts characters",
         "ÅÉ",
         OrderField::Qty,
         {{"  Symbol ", gray},
          {"ÅÉ          ", white},
          {"   Qty ", gray},
          {"5▌", cursor},
          {"   Price ", gray}}},
    };
    app->mode = Mode::OrderEntry;
    // Quantity and price stay the same in all cases; only the symbol and the focus vary. The kind
    // stays at its default, Limit, so no Stop field appears.
    app->order_form.quantity = "5";
    app->order_form.price = "190.25";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->order_form.symbol = c.symbol;
        app->order_form.field = c.field;
        EXPECT_TRUE(shows_spans(draw(), kOrderX, kOrderY + 2, c.spans));
    }
}

// Without the montage, side, type, TIF and SEND share one row. The selected option keeps its own
// colour whether focused or not; focus shows on the unselected options of the group, which turn
// from gray to white. For example, with Side focused on Buy, " BUY " stays green and " SELL "
// becomes white, while " MARKET " and " GTC " remain gray.
TEST_F(PopupViewsTest, OrderEntryChoiceLine) {
    const struct {
        const char* name;
        OrderSide side;
        OrderKind kind;
        TimeInForce tif;
        OrderField field;
        Style buy, sell, limit, market, day, gtc;
    } cases[] = {
        {"defaults, Symbol focused", OrderSide::Buy, OrderKind::Limit, TimeInForce::Day,
         OrderField::Symbol, on(Color::Green), gray, on(Color::Yellow), gray, on(Color::Blue),
         gray},
        {"other choices, Type focused", OrderSide::Sell, OrderKind::Market, TimeInForce::Gtc,
         OrderField::Type, gray, on(Color::Red), white, on(Color::Yellow), gray, on(Color::Blue)},
        {"Side focused", OrderSide::Buy, OrderKind::Limit, TimeInForce::Day, OrderField::Side,
         on(Color::Green), white, on(Color::Yellow), gray, on(Color::Blue), gray},
        {"TIF focused", OrderSide::Sell, OrderKind::Limit, TimeInForce::Day, OrderField::Tif, gray,
         on(Color::Red), on(Color::Yellow), gray, on(Color::Blue), white},
    };
    app->mode = Mode::OrderEntry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->order_form.side = c.side;
        app->order_form.order_type = c.kind;
        app->order_form.tif = c.tif;
        app->order_form.field = c.field;
        // The bars, labels and blanks are listed as well, so a shift of a single cell in any group
        // fails the check. SEND has the same look in each case because no field value gives it the
        // focus.
        EXPECT_TRUE(shows_spans(draw(), kOrderX, kOrderY + 3,
                                {{"  Side ", gray},
                                 {" BUY ", c.buy},
                                 {"|", gray},
                                 {" SELL ", c.sell},
                                 {"    Type ", gray},
                                 {" LIMIT ", c.limit},
                                 {"|", gray},
                                 {" MARKET ", c.market},
                                 {"    TIF ", gray},
                                 {" DAY ", c.day},
                                 {"|", gray},
                                 {" GTC ", c.gtc},
                                 {"    ", gray},
                                 {" SEND ", on(Color::Cyan)}}));
    }
}

// Draws twice, first with the empty message of a new form and then with an error text, to see that
// the message replaces the key help on the same row.
TEST_F(PopupViewsTest, OrderEntryMessageLine) {
    app->mode = Mode::OrderEntry;
    // The two plain blanks after the help text show that its gray style ends with the text.
    EXPECT_TRUE(shows_spans(
        draw(), kOrderX, kOrderY + 4,
        {{"  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back", gray}, {"  ", plain}}));
    app->order_form.message = "Error: HTTP error: 400 Bad Request";
    EXPECT_TRUE(shows_spans(draw(), kOrderX, kOrderY + 4,
                            {{"  Error: HTTP error: 400 Bad Request", white_bold}}));
}

// On 60 columns the width is min(86, 60 - 4) = 56, which leaves two columns free on each side. The
// height stays 8, so the box covers rows 6 to 13.
TEST_F(PopupViewsTest, OrderEntryWidthFollowsTheConsole) {
    app->mode = Mode::OrderEntry;
    const auto narrow = draw(60, 20);  // 56 wide, 8 high, at (2, 6)
    EXPECT_EQ(cells_text(narrow, 2, 6, 1), "┌");
    // Columns 56 and 57: the last cell of the top border and the corner, at 2 + 56 - 1.
    EXPECT_EQ(cells_text(narrow, 56, 6, 2), "─┐");
    std::string bottom = "└";
    // 54 dashes and two corners make 56 cells. The dash is several bytes in UTF-8, so it is
    // appended as a string, not repeated as a char.
    for (int i = 0; i < 54; ++i) {
        bottom += "─";
    }
    EXPECT_EQ(cells_text(narrow, 2, 13, 56), bottom + "┘");
}

// With the montage the popup is one line higher: 86 × 9 at (17, 15).
constexpr std::uint16_t kMontageY = 16;

// The view asks only whether a montage config is present, so a default one is enough. Seven lines
// make the box 9 high, and (40 - 9) / 2 rounds down to a top of 15. The message moves to row 5 and
// the closing blank to row 6.
TEST_F(PopupViewsTest, OrderEntryWithTheMontageFramesSevenLines) {
    app->config.montage = MontageConfig{};
    app->mode = Mode::OrderEntry;
    const auto screen = draw();
    EXPECT_TRUE(shows_spans(screen, 17, 15, {{"┌", Style{}.fg(Color::Cyan)}}));
    EXPECT_TRUE(shows_spans(screen, kOrderX, kMontageY - 1, {{" Order Entry ", plain}}));
    EXPECT_TRUE(shows_spans(screen, 17 + 85, 15 + 8, {{"┘", Style{}.fg(Color::Cyan)}}));
    EXPECT_TRUE(shows_spans(
        screen, kOrderX, kMontageY + 5,
        {{"  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back", gray}, {"  ", plain}}));
    EXPECT_EQ(cells_text(screen, kOrderX, kMontageY + 6, kOrderWidth), padded("", kOrderWidth));
}

TEST_F(PopupViewsTest, OrderEntryStopPriceShowsForStopTypes) {
    // The start of the fields row, equal in all cases because none of them focuses Symbol, Qty or
    // Price. It is 55 cells wide, and the Stop label or the blanks begin right after it.
    const std::vector<Span> prices{{"  Symbol ", gray}, {"AAPL        ", white},
                                   {"   Qty ", gray},    {"5       ", white},
                                   {"   Price ", gray},  {"190.25    ", white}};
    const struct {
        const char* name;
        OrderKind kind;
        OrderField field;
        std::vector<Span> after_prices;
    } cases[] = {
        {"limit: no stop", OrderKind::Limit, OrderField::Tif, {{"          ", plain}}},
        {"market: no stop", OrderKind::Market, OrderField::Tif, {{"          ", plain}}},
        {"stop", OrderKind::Stop, OrderField::Tif, {{"   Stop ", gray}, {"189.5     ", white}}},
        {"stop limit, stop focused", OrderKind::StopLimit, OrderField::Stop,
         {{"   Stop ", gray}, {"189.5▌", cursor}}},
    };
    app->config.montage = MontageConfig{};
    app->mode = Mode::OrderEntry;
    app->order_form.symbol = "AAPL";
    app->order_form.quantity = "5";
    app->order_form.price = "190.25";
    // Set for the limit and market cases too, which shows that the kind decides whether the field
    // is drawn, not whether it holds text.
    app->order_form.stop_price = "189.5";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->order_form.order_type = c.kind;
        app->order_form.field = c.field;
        // A fresh copy for each case, so the spans added for one do not pile up in the next.
        std::vector<Span> spans = prices;
        spans.insert(spans.end(), c.after_prices.begin(), c.after_prices.end());
        EXPECT_TRUE(shows_spans(draw(), kOrderX, kMontageY + 2, spans));
    }
}

// With the montage the choices take two rows, and both are checked for each case. Side and TIF
// stay at Buy and Day, so the styles of " BUY ", " SELL " and " DAY " are the same throughout.
TEST_F(PopupViewsTest, OrderEntryWithTheMontageOffersFourTypes) {
    const struct {
        const char* name;
        OrderKind kind;
        OrderField field;
        Style limit, market, stop, stop_limit, day;
    } cases[] = {
        {"limit, Symbol focused", OrderKind::Limit, OrderField::Symbol, on(Color::Yellow), gray,
         gray, gray, on(Color::Blue)},
        {"stop, Type focused", OrderKind::Stop, OrderField::Type, white, white, on(Color::Yellow),
         white, on(Color::Blue)},
        {"stop limit, TIF focused", OrderKind::StopLimit, OrderField::Tif, gray, gray, gray,
         on(Color::Yellow), on(Color::Blue)},
    };
    app->config.montage = MontageConfig{};
    app->mode = Mode::OrderEntry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->order_form.order_type = c.kind;
        app->order_form.field = c.field;
        // GTC is never selected here, so its style depends only on whether TIF has the focus.
        const Style gtc = c.field == OrderField::Tif ? white : gray;
        const auto screen = draw();
        // The side and the four types fill 64 cells. The 20 blanks reach the 84th, which proves
        // that TIF and SEND are not on this row.
        EXPECT_TRUE(shows_spans(screen, kOrderX, kMontageY + 3,
                                {{"  Side ", gray},
                                 {" BUY ", on(Color::Green)},
                                 {"|", gray},
                                 {" SELL ", gray},
                                 {"    Type ", gray},
                                 {" LIMIT ", c.limit},
                                 {"|", gray},
                                 {" MARKET ", c.market},
                                 {"|", gray},
                                 {" STOP ", c.stop},
                                 {"|", gray},
                                 {" STOP LIMIT ", c.stop_limit},
                                 {"                    ", plain}}));
        EXPECT_TRUE(shows_spans(screen, kOrderX, kMontageY + 4,
                                {{"  TIF  ", gray},
                                 {" DAY ", c.day},
                                 {"|", gray},
                                 {" GTC ", gtc},
                                 {"    ", gray},
                                 {" SEND ", on(Color::Cyan)}}));
    }
}

}  // namespace
}  // namespace velquor::app

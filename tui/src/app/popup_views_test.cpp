/*
 * Compares the drawn popups with expected text and colours at fixed screen positions. Each test
 * sets the mode and form fields straight on the app, calls `draw()` for the whole screen and
 * probes cells: `shows_spans` for styled runs, `cells_text` for the characters alone. The switcher
 * and configuration fixtures build on `PopupViewsTest`, which connects the fake first. Rows count
 * from the popup's first inner cell, so a title is on row -1, in the border.
 */
#include "app/popup_views.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "screen_probe.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Color;
using term::Span;
using term::Style;

// Looks spelled out here rather than taken from the theme, so a wrong theme entry shows.
const Style plain{};
const Style gray = Style{}.fg(Color::Gray);
const Style dark_gray = Style{}.fg(Color::DarkGray);
const Style white = Style{}.fg(Color::White);
const Style white_bold = Style{}.fg(Color::White).bold();
const Style cursor = Style{}.fg(Color::Black).bg(Color::White).bold();
const Style cyan_bold = Style{}.fg(Color::Cyan).bold();
const Style green_bold = Style{}.fg(Color::Green).bold();
const Style red_bold = Style{}.fg(Color::Red).bold();
// The look of a chosen option. In the toggle rows, focus leaves it alone and recolours the option
// that is not chosen.
Style on(Color background) {
    return Style{}.fg(Color::Black).bg(background).bold();
}

// On the 120 × 40 screen of `draw()`, each popup's first inner cell.
constexpr std::uint16_t kOrderX = 18;  // 86 wide, 8 high: box at (17, 16)
// Popups are centred: (120 - 86) / 2 = 17 and (40 - 8) / 2 = 16 give the corner. The border takes
// one cell on each side, leaving 84 columns and 6 rows.
constexpr std::uint16_t kOrderY = 17;
constexpr std::uint16_t kOrderWidth = 84;
constexpr std::uint16_t kSwitchX = 36;  // 50 wide, 3 accounts + 4 high: box at (35, 16)
// Three accounts, a blank line, the help and two border rows make 7, and (40 - 7) / 2 rounds down
// to 16. Changing the fixture's accounts changes this height.
constexpr std::uint16_t kSwitchY = 17;
constexpr std::uint16_t kSwitchWidth = 48;
constexpr std::uint16_t kConfigX = 28;  // 66 wide, 16 high: box at (27, 12)
constexpr std::uint16_t kConfigY = 13;
constexpr std::uint16_t kConfigWidth = 64;

class PopupViewsTest : public AppFixture {
protected:
    PopupViewsTest() { connect_fake(); }
};

// Opposite corners pin both place and size: the bottom right one is at 17 + 85 = 102 and 16 + 7 =
// 23.
TEST_F(PopupViewsTest, OrderEntryFrame) {
    app->mode = Mode::OrderEntry;
    const auto screen = draw();
    EXPECT_TRUE(shows_spans(screen, 17, 16, {{"┌", Style{}.fg(Color::Cyan)}}));
    EXPECT_TRUE(shows_spans(screen, kOrderX, kOrderY - 1, {{" Order Entry ", plain}}));
    EXPECT_TRUE(shows_spans(screen, 17 + 85, 16 + 7, {{"┘", Style{}.fg(Color::Cyan)}}));
    // Comparing all 84 columns also shows that nothing of the main screen beneath comes through on
    // the blank rows.
    EXPECT_EQ(cells_text(screen, kOrderX, kOrderY + 1, kOrderWidth), padded("", kOrderWidth));
    EXPECT_EQ(cells_text(screen, kOrderX, kOrderY + 5, kOrderWidth), padded("", kOrderWidth));
}

// A missing price drops its label and value together. `7.005` is shown as 7.00 because the nearest
// double lies slightly below it. In the last case the quote is kept under `AAPL` while `aapl` is
// typed: the lookup takes the text as typed and finds none.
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
        // Quotes outlive a loop pass, so without this an earlier case's prices could turn up in a
        // later one.
        app->state.quotes.clear();
        if (c.price) {
            app->state.apply(event::PriceUpdate{*c.price});
        }
        app->order_form.symbol = c.symbol;
        const auto screen = draw();
        EXPECT_TRUE(shows_spans(screen, kOrderX, kOrderY, c.spans));
        // The spans joined and filled with blanks to 84 columns must equal the whole row, so an
        // extra label after the last span fails too.
        std::string text;
        for (const auto& span : c.spans) {
            text += span.content;
        }
        EXPECT_EQ(cells_text(screen, kOrderX, kOrderY, kOrderWidth), padded(text, kOrderWidth));
    }
}

// An unfocused cell is filled with blanks to a fixed width: 12 for the symbol, 8 for the quantity,
// 10 for the price. The focused one is bare text plus ▌, so what follows moves left: `AAPL▌` takes
// 5 columns instead of 12. `ÅÉ` is 2 characters but 4 bytes in UTF-8; filling by bytes would add 8
// blanks where 10 are expected.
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
    app->order_form.quantity = "5";
    app->order_form.price = "190.25";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->order_form.symbol = c.symbol;
        app->order_form.field = c.field;
        EXPECT_TRUE(shows_spans(draw(), kOrderX, kOrderY + 2, c.spans));
    }
}

// The chosen option keeps its coloured ground whether or not its field has the focus. Focus shows
// on the other option of the pair, which turns from gray to white: with SELL, MARKET and GTC
// chosen and Type focused, LIMIT is white while BUY and DAY stay gray.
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

// One row serves two uses: the key help while the form has no message, otherwise the message in
// its place.
TEST_F(PopupViewsTest, OrderEntryMessageLine) {
    app->mode = Mode::OrderEntry;
    EXPECT_TRUE(shows_spans(
        draw(), kOrderX, kOrderY + 4,
        {{"  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back", gray}, {"  ", plain}}));
    app->order_form.message = "Error: HTTP error: 400 Bad Request";
    EXPECT_TRUE(shows_spans(draw(), kOrderX, kOrderY + 4,
                            {{"  Error: HTTP error: 400 Bad Request", white_bold}}));
}

TEST_F(PopupViewsTest, OrderEntryWidthFollowsTheConsole) {
    app->mode = Mode::OrderEntry;
    // The usual 86 columns do not fit in 60, so the popup shrinks to 56 and leaves 2 free on each
    // side. The height stays 8, which puts the top at (20 - 8) / 2 = 6 and the bottom border at 6
    // + 7 = 13.
    const auto narrow = draw(60, 20);  // 56 wide, 8 high, at (2, 6)
    EXPECT_EQ(cells_text(narrow, 2, 6, 1), "┌");
    EXPECT_EQ(cells_text(narrow, 56, 6, 2), "─┐");
    std::string bottom = "└";
    // 56 columns less two corners are 54. The line character takes several bytes, so the string
    // constructor that repeats one `char` cannot build this.
    for (int i = 0; i < 54; ++i) {
        bottom += "─";
    }
    EXPECT_EQ(cells_text(narrow, 2, 13, 56), bottom + "┘");
}

class SwitcherViewTest : public PopupViewsTest {
protected:
    // A1 is the current account. L2 is given no name of its own, so its row shows the id twice;
    // its `false` reads LIVE where `true` reads PAPER.
    SwitcherViewTest() {
        app->state.apply(event::Accounts{{account("A1", true, std::string("DEMO-1")),
                                          account("L2", false), account("P3", true, "P-3")},
                                         account("A1", true, std::string("DEMO-1"))});
        app->mode = Mode::AccountSwitch;
    }

    // Each account line covers the popup's inner width in its style.
    static std::vector<Span> line(std::string text, Style style) {
        return {{padded(std::move(text), kSwitchWidth), style}};
    }
};

// Two marks move independently: ● follows the current account, the cyan bar follows
// `switcher_index`. With index 1 the bar is on L2 and A1 keeps ● in bold white; with index 0 both
// fall on A1, and the bar's style wins.
TEST_F(SwitcherViewTest, LinesMarkersAndStyles) {
    app->switcher_index = 1;
    auto screen = draw();
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY, line("● A1 · DEMO-1 · PAPER", white_bold)));
    EXPECT_TRUE(
        shows_spans(screen, kSwitchX, kSwitchY + 1, line("  L2 · L2 · LIVE", on(Color::Cyan))));
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY + 2, line("  P3 · P-3 · PAPER", white)));
    EXPECT_EQ(cells_text(screen, kSwitchX, kSwitchY + 3, kSwitchWidth), padded("", kSwitchWidth));
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY + 4,
                            {{" ↑↓:select  Enter:switch  Esc:cancel", gray}}));
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY - 1, {{" Switch Account ", plain}}));
    EXPECT_TRUE(shows_spans(screen, kSwitchX - 1, kSwitchY + 5, {{"└", Style{}.fg(Color::Cyan)}}));

    app->switcher_index = 0;
    screen = draw();
    EXPECT_TRUE(
        shows_spans(screen, kSwitchX, kSwitchY, line("● A1 · DEMO-1 · PAPER", on(Color::Cyan))));
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY + 1, line("  L2 · L2 · LIVE", white)));
}

class ConfigViewTest : public PopupViewsTest {
protected:
    ConfigViewTest() { app->mode = Mode::ConfigEdit; }

    ConfigForm& form() { return app->config_form; }

    // An unfocused text cell. Its 42 columns, a 12 column label and a 10 column note such as `
    // optional` add up to the inner width of 64.
    static Span cell(const std::string& text) { return {padded(text, 42), white}; }
};

TEST_F(ConfigViewTest, DxTradeLayout) {
    form().base_url = "https://demo.example";
    form().username = "alice";
    form().password = "pä55";  // five bytes
    form().account = "ACC-1";
    // Field 2 is the username: 12 columns of label, 6 of `alice▌` and 46 blanks make 64. The
    // password below is unfocused, so its stars fill a normal 42 column cell.
    form().field = 2;
    const auto screen = draw();
    const std::vector<std::vector<Span>> rows = {
        {{padded("", kConfigWidth), plain}},
        {{"  Broker    ", gray},
         {" dxTrade ", on(Color::Cyan)},
         {" | ", dark_gray},
         {" IBKR ", dark_gray},
         {"   ←→/Space:toggle", gray}},
        {{padded("", kConfigWidth), plain}},
        {{"  URL       ", gray}, cell("https://demo.example")},
        {{"  Username  ", gray}, {"alice▌", cursor}, {padded("", 46), plain}},
        {{"  Password  ", gray}, cell("*****")},
        {{padded("", kConfigWidth), plain}},
        {{"  Account   ", gray}, cell("ACC-1"), {"  optional", dark_gray}},
        {{"  Allow live", gray},
         {" No  ", on(Color::Cyan)},
         {" | ", dark_gray},
         {" Yes ", dark_gray}},
        {{"  Debug log ", gray}, cell(""), {"  empty = ", dark_gray}},
        {{padded("", kConfigWidth), plain}},
        {{"  Tab:next field   Enter:save   Esc:cancel", gray}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(
            shows_spans(screen, kConfigX, static_cast<std::uint16_t>(kConfigY + i), rows[i]));
    }
    EXPECT_TRUE(shows_spans(screen, kConfigX, kConfigY - 1, {{" Configuration ", plain}}));
    EXPECT_TRUE(shows_spans(screen, kConfigX - 1, kConfigY + 14, {{"└", Style{}.fg(Color::Cyan)}}));
}

// Choosing IBKR changes rows 3 to 5: gateway and client ID replace URL and username, and the
// password row goes blank. The broker row has the focus without `field` being set, so dxTrade, the
// option not chosen, is white rather than dark gray. The message takes the help's place on row 11.
TEST_F(ConfigViewTest, IbkrLayoutWithTheBrokerRowFocused) {
    form().broker_type = BrokerType::Ibkr;
    form().gateway_address = "127.0.0.1:4002";
    form().client_id = "-5";
    // Filled so that the search for a star at the end means something: a password still in the
    // form must not draw its mask under this broker.
    form().password = "never shown";
    form().allow_live = true;
    form().message = "Gateway address is required";
    const auto screen = draw();
    const std::vector<std::pair<int, std::vector<Span>>> rows = {
        {1,
         {{"  Broker    ", gray},
          {" dxTrade ", white},
          {" | ", dark_gray},
          {" IBKR ", on(Color::Cyan)}}},
        {3, {{"  Gateway   ", gray}, cell("127.0.0.1:4002")}},
        {4, {{"  Client ID ", gray}, cell("-5")}},
        {5, {{padded("", kConfigWidth), plain}}},
        {8,
         {{"  Allow live", gray},
          {" No  ", dark_gray},
          {" | ", dark_gray},
          {" Yes ", on(Color::Cyan)}}},
        {11, {{"  Gateway address is required", white_bold}}},
    };
    for (const auto& [row, spans] : rows) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(
            shows_spans(screen, kConfigX, static_cast<std::uint16_t>(kConfigY + row), spans));
    }
    EXPECT_EQ(find_text(screen, "*"), std::nullopt);
}

// One form with three focus positions: 6 is the account, 7 the live switch, 3 the password. The
// URL cell is filled by characters, 42 - 22 = 20 blanks, where a byte count would give 19. The
// focused account cell has no filling, so its note follows right after ▌.
TEST_F(ConfigViewTest, FocusedCellsAndTheAllowLiveRow) {
    form().base_url = "https://bücher.example";  // 22 characters, 23 bytes
    form().account = "ACC-1";
    form().field = 6;
    auto screen = draw();
    EXPECT_TRUE(shows_spans(screen, kConfigX, kConfigY + 3,
                            {{"  URL       ", gray}, cell("https://bücher.example")}));
    EXPECT_TRUE(
        shows_spans(screen, kConfigX, kConfigY + 7,
                    {{"  Account   ", gray}, {"ACC-1▌", cursor}, {"  optional", dark_gray}}));

    // Moving the focus here turns only `Yes` white; `No` remains the chosen option. The broker row
    // is not focused, so IBKR stays dark gray.
    form().field = 7;
    screen = draw();
    EXPECT_TRUE(shows_spans(screen, kConfigX, kConfigY + 8,
                            {{"  Allow live", gray},
                             {" No  ", on(Color::Cyan)},
                             {" | ", dark_gray},
                             {" Yes ", white}}));
    EXPECT_TRUE(shows_spans(screen, kConfigX, kConfigY + 1,
                            {{"  Broker    ", gray},
                             {" dxTrade ", on(Color::Cyan)},
                             {" | ", dark_gray},
                             {" IBKR ", dark_gray}}));

    // Focus does not reveal the password: the ▌ is put after the stars, not after the typed text.
    form().field = 3;
    form().password = "abcde";
    screen = draw();
    EXPECT_TRUE(
        shows_spans(screen, kConfigX, kConfigY + 5, {{"  Password  ", gray}, {"*****▌", cursor}}));
}

}  // namespace
}  // namespace velquor::app

/*
 * Draws the whole screen into a buffer and checks the text of its rows and the colours and
 * boldness of chosen cells. Each test changes the app's state directly or through applied events,
 * draws again and compares the new frame. Changes add up within a test, so the order of its steps
 * matters. Row numbers are fixed places in the layout: 0 is the header, 2 and 3 the money panel, 5
 * the quote line and 39 the footer.
 */
#include "app/session/screen.hpp"

#include <gtest/gtest.h>

#include "app/main_screen/main_view.hpp"
#include "app/orders/order_list.hpp"
#include "app/trading/hotkeys.hpp"
#include "app_fixture.hpp"
#include "screen_probe.hpp"
#include "term/terminal.hpp"
#include "term/test_backend.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Color;
using term::Modifier;

// The expected attributes of one cell. Bold is the only modifier compared, so a cell with further
// modifiers still matches.
struct Look {
    Color fg;
    Color bg;
    bool bold;
};

class ScreenTest : public AppFixture {
protected:
    // Checks the look of the first cell of `text`, which must be on screen.
    static void expect_look(const term::Buffer& screen, std::string_view text, Look look) {
        // Only one match is examined, so a text that occurs several times on screen needs enough
        // context around it to pick out the right cell.
        const auto spot = find_text(screen, text);
        // A fatal failure returns from this helper only: it protects the dereference below, while
        // the calling test carries on with its next check.
        ASSERT_TRUE(spot.has_value()) << "not on screen: " << text;
        const term::Cell& cell = *screen.cell(spot->x, spot->y);
        EXPECT_EQ(cell.fg, look.fg) << text << ": " << term::color_name(cell.fg);
        EXPECT_EQ(cell.bg, look.bg) << text << ": " << term::color_name(cell.bg);
        EXPECT_EQ(term::has_modifier(cell.modifiers, Modifier::Bold), look.bold) << text;
    }
};

TEST_F(ScreenTest, HeaderShowsLabelAccountAndConnectionBadge) {
    auto screen = draw();
    EXPECT_TRUE(row_text(screen, 0).starts_with(" dxTrade   press c to connect   DISCONNECTED  "))
        << row_text(screen, 0);
    expect_look(screen, " dxTrade ", {Color::Black, Color::Cyan, true});
    expect_look(screen, " DISCONNECTED ", {Color::White, Color::Red, true});

    // The flag alone changes the badge; no connection has been set up at this point.
    app->connecting = true;
    screen = draw();
    expect_look(screen, " CONNECTING… ", {Color::Black, Color::Yellow, true});

    connect_fake();
    app->connecting = false;
    app->broker_label = "dxtrade";
    // The header is expected to show DEMO-1 rather than A1, and its count of 2 comes from the
    // accounts in this list.
    app->state.apply(event::Accounts{{account("A1", true, std::string("DEMO-1")), account("L2", false)},
                                     account("A1", true, std::string("DEMO-1"))});
    screen = draw();
    EXPECT_TRUE(row_text(screen, 0).starts_with(
        " dxtrade   DEMO-1  PAPER  (2 accounts — a:switch)   CONNECTED "))
        << row_text(screen, 0);
    expect_look(screen, " CONNECTED ", {Color::Black, Color::Green, true});
    expect_look(screen, "DEMO-1", {Color::White, Color::Default, false});
}

// Only with a daily loss limit configured, and only while the day P&L is at or below it.
TEST_F(ScreenTest, LossLimitBadgeFollowsTheDayPnl) {
    connect_fake();
    app->broker_label = "dxtrade";
    AccountMetrics metrics;
    metrics.day_closed_pl = -400;
    // -400 closed and -99.99 open make a day P&L of -499.99, one cent short of the limit set
    // below.
    metrics.open_pl = -99.99;
    app->state.apply(event::AccountMetrics{"A1", metrics});
    EXPECT_EQ(row_text(draw(), 0).find("LOSS LIMIT"), std::string::npos) << "no limit set";

    // The limit is written as a positive amount: 500 stands for a day P&L of -500.
    app->config.risk = RiskLimits{.daily_loss_limit = 500};
    EXPECT_EQ(row_text(draw(), 0).find("LOSS LIMIT"), std::string::npos) << "-499.99 is above";

    // -400 and -100 make exactly -500, so this covers the boundary: reaching the limit is enough
    // to show the badge.
    metrics.open_pl = -100;
    app->state.apply(event::AccountMetrics{"A1", metrics});
    const auto screen = draw();
    EXPECT_NE(row_text(screen, 0).find(" CONNECTED   LOSS LIMIT "), std::string::npos)
        << row_text(screen, 0);
    expect_look(screen, " LOSS LIMIT ", {Color::White, Color::Red, true});
}

// A figure the account has not reported shows as `--`, which differs from a reported zero. The
// first half draws without any metrics; the second leaves only the margin unset.
TEST_F(ScreenTest, MoneyPanelFiguresAndPlaceholders) {
    auto screen = draw();
    EXPECT_TRUE(row_text(screen, 2).starts_with("│  Equity --     BP --     Open P&L --"))
        << row_text(screen, 2);
    EXPECT_TRUE(row_text(screen, 3).starts_with("│  Day RPL --     Margin --")) << row_text(screen, 3);
    expect_look(screen, "Equity", {Color::Gray, Color::Default, false});
    const auto open_pl = find_text(screen, "Open P&L --");
    ASSERT_TRUE(open_pl);
    // `Open P&L ` is nine characters long, so nine cells past its start is the first dash of the
    // placeholder, which is dimmer than the label.
    EXPECT_EQ(screen.cell(open_pl->x + 9, open_pl->y)->fg, Color::DarkGray);

    connect_fake();
    AccountMetrics metrics;
    metrics.equity = 25000;
    metrics.stock_buying_power = 100000.5;
    metrics.open_pl = -12.3;
    // A reported zero prints as 0.00 and takes the green of a gain.
    metrics.day_closed_pl = 0;
    app->state.apply(event::AccountMetrics{"A1", metrics});
    screen = draw();
    EXPECT_TRUE(row_text(screen, 2).starts_with(
        "│  Equity 25000.00     BP 100000.50     Open P&L -12.30"))
        << row_text(screen, 2);
    expect_look(screen, "-12.30", {Color::Red, Color::Default, true});
    expect_look(screen, "25000.00", {Color::White, Color::Default, true});
    // The search text runs on into the margin label because `0.00` alone also occurs inside
    // 25000.00.
    expect_look(screen, "0.00     Margin --", {Color::Green, Color::Default, true});
    expect_look(screen, "┌", {Color::Gray, Color::Default, false});
}

TEST_F(ScreenTest, PositionRowsColoursAndCloseHint) {
    connect_fake();
    app->state.apply(event::Positions{"A1", {position("AAPL", -50), position("MSFT", 0)}});
    // Selecting MSFT leaves the AAPL row without the highlight, so the red of its short quantity
    // can be checked.
    app->positions_view.selected = 1;
    auto screen = draw();
    expect_look(screen, "-50.0", {Color::Red, Color::Default, true});
    expect_look(screen, " Positions (2) — Tab:switch ", {Color::Default, Color::Default, false});
    const auto aapl = find_text(screen, "AAPL");
    ASSERT_TRUE(aapl);
    EXPECT_NE(row_text(screen, aapl->y).find("x:close"), std::string::npos);
    // The selected MSFT row is highlighted over its full width and, being flat, has no hint.
    const auto msft = find_text(screen, "MSFT");
    ASSERT_TRUE(msft);
    EXPECT_EQ(row_text(screen, msft->y).find("x:close"), std::string::npos);
    expect_look(screen, "MSFT", {Color::White, Color::Blue, true});
    EXPECT_EQ(screen.cell(100, msft->y)->bg, Color::Blue);

    // Moving the focus to the orders takes the Tab hint out of the positions title and the close
    // hint off the AAPL row, though that position is still open. The row found in the earlier
    // frame is reused, as the same positions are drawn.
    app->orders_focused = true;
    screen = draw();
    EXPECT_TRUE(find_text(screen, " Positions (2) "));
    EXPECT_EQ(row_text(screen, aapl->y).find("x:close"), std::string::npos);

    // The active symbol is matched against the text shown, a position code standing in for
    // an absent symbol.
    Position by_code = position("AAPL", 5);
    // Without a symbol the row can only show the code from its position key, here POS-7, and that
    // is the text the active symbol has to equal.
    by_code.symbol.reset();
    by_code.position_key = PositionKey{std::nullopt, "POS-7"};
    app->state.apply(event::Positions{"A1", {position("AAPL", -50), by_code}});
    app->active_symbol = "POS-7";
    app->orders_focused = false;
    // The selection goes to the other row, since its highlight would replace the active symbol's
    // cyan.
    app->positions_view.selected = 0;  // the AAPL row
    screen = draw();
    const auto row = find_text(screen, "│POS-7");  // not the quote line's "POS-7"
    ASSERT_TRUE(row);
    // The match begins on the table's border, so the symbol's own first cell is one to the right.
    EXPECT_EQ(screen.cell(row->x + 1, row->y)->fg, Color::Cyan);
    expect_look(screen, "AAPL", {Color::White, Color::Blue, true});
}

TEST_F(ScreenTest, OrdersTableTimeCellFinishedRowsAndRealizedPnl) {
    connect_fake();
    app->orders_focused = true;
    // Builds a filled order with a single leg marked OPENING. Quantity, average price and time are
    // parameters because the realized P&L expected below depends on them.
    auto opening = [](std::string key, double qty, double price, std::string time) {
        Order o = working_order(std::move(key), "AAPL", std::move(time), "FILLED");
        o.filled_quantity = qty;
        o.average_price = price;
        OrderLeg leg;
        leg.position_effect = "OPENING";
        o.legs = std::vector<OrderLeg>{leg};
        return o;
    };
    // Reuses `opening` and turns both the side and the leg's effect. The leg can be changed
    // without a check because `opening` always sets one.
    auto closing = [&](std::string key, double qty, double price, std::string time) {
        Order o = opening(std::move(key), qty, price, std::move(time));
        o.side = "SELL";
        (*o.legs)[0].position_effect = "CLOSING";
        return o;
    };
    Order working = working_order("w1", "TSLA", "2024-05-01T14:03:07.123Z");
    working.side = "SELL";
    working.order_type = "LIMIT";
    // A time that is not a full timestamp; the table is expected to show it unchanged.
    Order short_time = working_order("w2", "NVDA", "12:00");
    merge_orders(app->seen_orders,
                 {opening("o1", 100, 10, "2024-05-01T10:00:00"),
                  opening("o2", 50, 11, "2024-05-01T10:01:00"),
                  closing("c1", 120, 12, "2024-05-01T10:02:00"),
                  closing("c2", 40, 9, "2024-05-01T10:03:00"), working, short_time},
                 {});
    const auto screen = draw();
    // Closing fills use up the oldest opening fills first. c1 sells 120 at 12: 100 bought at 10
    // earn 200 and 20 bought at 11 earn 20, together +220.
    expect_look(screen, "+220.00", {Color::Green, Color::Default, false});
    // c2 sells 40 at 9, but only 30 of the shares bought at 11 remain: 30 × -2 gives -60, and the
    // other 10 add nothing.
    expect_look(screen, "-60.00", {Color::Red, Color::Default, false});
    const auto tsla = find_text(screen, "TSLA");
    ASSERT_TRUE(tsla);
    const std::string tsla_row = row_text(screen, tsla->y);
    // The full timestamp is cut down to its time of day, and the date must not appear anywhere in
    // the row.
    EXPECT_NE(tsla_row.find("14:03:07"), std::string::npos) << tsla_row;
    EXPECT_EQ(tsla_row.find("2024-05-01"), std::string::npos) << tsla_row;
    EXPECT_NE(tsla_row.find("x:cancel"), std::string::npos) << tsla_row;
    // c1 and c2 are sells too, but finished rows are gray, so this holds only while the working
    // order's cell is the one found.
    expect_look(screen, "SELL", {Color::Red, Color::Default, true});
    expect_look(screen, "WORKING", {Color::Cyan, Color::Default, false});
    EXPECT_TRUE(find_text(screen, "12:00"));
    // A finished row is gray throughout and offers no cancel.
    const auto c1 = find_text(screen, "+220.00");
    ASSERT_TRUE(c1);
    EXPECT_EQ(row_text(screen, c1->y).find("x:cancel"), std::string::npos);
    EXPECT_EQ(screen.cell(2, c1->y)->fg, Color::Gray);
    // The title counts finished and working orders alike: four fills and two working ones.
    EXPECT_TRUE(find_text(screen, " Orders (6) — Tab:switch "));
}

TEST_F(ScreenTest, QuoteLineWithHotkeyHints) {
    app->config.hotkeys = {{2.7, std::nullopt, "Ctrl+Shift+B", "limit_buy"},
                           {std::nullopt, std::nullopt, "Alt+9", "something"}};
    // Modifiers shrink to one letter each, with M for Alt in the second hotkey. The 2.7 becomes
    // ×2, so the fraction is dropped, not rounded. An action with no special wording, such as
    // `something`, appears as it is.
    EXPECT_EQ(hotkey_hint(app->config.hotkeys[0]), "C-S-B:buy×2");
    auto screen = draw();
    EXPECT_TRUE(row_text(screen, 5).starts_with(
        "  navigate to a position or order — that symbol becomes active for hotkeys│  "
        "C-S-B:buy×2  M-9:something"))
        << row_text(screen, 5);
    expect_look(screen, "C-S-B:buy×2", {Color::Cyan, Color::Default, false});

    app->active_symbol = "AAPL";
    screen = draw();
    // Choosing a symbol replaces the navigation hint at once, even before any price for it has
    // come.
    EXPECT_TRUE(row_text(screen, 5).starts_with("  AAPL  no quote  │  ")) << row_text(screen, 5);
    app->state.apply(event::PriceUpdate{quote("AAPL", 189.5, 190.25, 190)});
    screen = draw();
    EXPECT_TRUE(row_text(screen, 5).starts_with("  AAPL  Bid 189.50  Ask 190.25  Last 190.00  │  "))
        << row_text(screen, 5);
    expect_look(screen, "189.50", {Color::Green, Color::Default, true});
    expect_look(screen, "190.25", {Color::Red, Color::Default, true});

    // A backend that reports delayed prices marks them; a live report takes the mark away.
    PriceQuote delayed;
    delayed.symbol = "AAPL";
    delayed.delayed = true;
    // This update carries the flag but no prices, and the earlier ones must stay on the line: a
    // field left unset does not erase what is stored.
    app->state.apply(event::PriceUpdate{delayed});
    screen = draw();
    EXPECT_TRUE(row_text(screen, 5).starts_with(
        "  AAPL  Bid 189.50  Ask 190.25  Last 190.00  DELAYED  │  "))
        << row_text(screen, 5);
    expect_look(screen, "DELAYED", {Color::Yellow, Color::Default, true});
    delayed.delayed = false;
    app->state.apply(event::PriceUpdate{delayed});
    EXPECT_TRUE(row_text(draw(), 5).starts_with("  AAPL  Bid 189.50  Ask 190.25  Last 190.00  │  "));
}

TEST_F(ScreenTest, FooterStatusBadgeHelpAndVersion) {
    // Row 39 is the last of the screen's 40 rows. Without a connection it offers only connecting,
    // the configuration and quitting.
    auto screen = draw();
    EXPECT_TRUE(row_text(screen, 39).starts_with(" c:connect  Esc:config  q:quit ")) << row_text(screen, 39);
    EXPECT_TRUE(row_text(screen, 39).ends_with("v0.9.360 (abc1234) ")) << row_text(screen, 39);
    expect_look(screen, "v0.9.360", {Color::DarkGray, Color::Default, false});

    connect_fake();
    app->status = "Refreshed";
    // The status text comes first and pushes the key hints to the right; the hints themselves are
    // now those for a live connection.
    screen = draw();
    EXPECT_TRUE(row_text(screen, 39).starts_with(" Refreshed   ↑↓/jk:select  Tab:focus  b:buy"))
        << row_text(screen, 39);
    expect_look(screen, " Refreshed ", {Color::White, Color::DarkGray, false});
    expect_look(screen, "↑↓/jk:select", {Color::Gray, Color::Default, false});
}

TEST_F(ScreenTest, PopupWidthsOnANarrowConsole) {
    connect_fake();
    // Opens the popup of `mode` on a console 40 columns wide and measures its top border on the
    // row that holds the title. Gives -1 when the title is not on screen or no border closes on
    // that row, so either case fails the comparison.
    const auto popup_width = [this](Mode mode, std::string_view title) -> int {
        app->mode = mode;
        const auto screen = draw(40, 30);
        const auto spot = find_text(screen, title);
        if (!spot) {
            return -1;
        }
        const std::string row = row_text(screen, spot->y);
        // The popup's top border runs from ┌ to ┐ on the title's row.
        const auto left = find_text(screen, "┌");
        (void)left;
        std::size_t cells = 0;
        bool inside = false;
        for (std::uint16_t x = 0; x < 40; ++x) {
            const std::string& symbol = screen.cell(x, spot->y)->symbol;
            // Each left corner restarts the count, so a box that began further left on the same
            // row is not measured along with the popup.
            if (symbol == "┌") {
                inside = true;
                cells = 0;
            }
            if (inside) {
                ++cells;
            }
            // The cell was counted just above, so the width includes both corners. A right corner
            // met before any left one belongs to another box and is passed over.
            if (symbol == "┐" && inside) {
                return static_cast<int>(cells);
            }
        }
        return -1;
    };
    // Order entry keeps four of the 40 columns free, while the other two popups take the full
    // width.
    EXPECT_EQ(popup_width(Mode::OrderEntry, " Order Entry "), 36);
    EXPECT_EQ(popup_width(Mode::ConfigEdit, " Configurat"), 40);
    EXPECT_EQ(popup_width(Mode::AccountSwitch, " Switch Account "), 40);
}

}  // namespace
}  // namespace velquor::app

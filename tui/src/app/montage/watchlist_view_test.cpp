/*
 * Draws the watchlist into an in-memory buffer and compares its text and cell styles. The fixture
 * supplies four symbols, `draw_panel` renders them at a chosen height, and `column_x` finds where
 * a column starts. Quotes are fed in before drawing, so each test sees the rows a given sequence
 * of prices leads to.
 */
#include "app/montage/watchlist_view.hpp"

#include <gtest/gtest.h>

#include "app/theme.hpp"
#include "montage_scene.hpp"
#include "screen_probe.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Color;
using term::Style;

class WatchlistViewTest : public SceneFixture {
  protected:
    // The order of these symbols fixes the screen rows: row 0 is the border, row 1 the heading,
    // and AAPL to NVDA take rows 2 to 5.
    WatchlistViewTest() { with_montage({"AAPL", "MSFT", "TSLA", "NVDA"}); }

    // The width of 45 is two borders plus 43 inside: four columns of 8, one of 7 and four blanks
    // between them.
    term::Buffer draw_panel(std::uint16_t height = 8) {
        term::Buffer buffer(term::Rect{0, 0, 45, height});
        term::Frame frame(buffer);
        draw_watchlist(*app, buffer.area(), frame);
        return buffer;
    }

    // The cells of a row's column: Symbol 8, Bid 8, Ask 8, Last 8, Chg 7, one blank apart.
    static std::uint16_t column_x(int column) { return static_cast<std::uint16_t>(1 + 9 * column); }
};

// The change counts from the first price this session saw (the last price, else the middle
// of bid and ask), not from the previous quote; up is Green, down Red, unchanged White.
TEST_F(WatchlistViewTest, ChangeFromTheSessionsFirstPriceAndItsColour) {
    // These are the first prices. TSLA has no last price, so it starts from the middle, (250.1 +
    // 250.3) / 2 = 250.2. NVDA gets no quote at all.
    stream({event::PriceUpdate{quote("AAPL", 189.46, 189.48, 189.47)},
            event::PriceUpdate{quote("MSFT", 409.9, 410.1, 410)},
            event::PriceUpdate{quote("TSLA", 250.1, 250.3)}});
    // AAPL moves twice to show which price counts: 189.60 - 189.47 is +0.13, while the step from
    // 189.51 would be +0.09. TSLA's spread widens but its middle stays at 250.2.
    stream({event::PriceUpdate{quote("AAPL", 189.50, 189.52, 189.51)},
            event::PriceUpdate{quote("AAPL", 189.58, 189.61, 189.60)},
            event::PriceUpdate{quote("MSFT", 409.1, 409.3, 409.2)},
            event::PriceUpdate{quote("TSLA", 250.0, 250.4)}});
    const auto panel = draw_panel();
    EXPECT_EQ(row_text(panel, 0), "┌ Watchlist (4) ────────────────────────────┐");
    EXPECT_EQ(row_text(panel, 1), "│Symbol   Bid      Ask      Last     Chg    │");
    EXPECT_EQ(row_text(panel, 2), "│AAPL     189.58   189.61   189.60   +0.13  │");
    EXPECT_EQ(row_text(panel, 3), "│MSFT     409.10   409.30   409.20   -0.80  │");
    EXPECT_EQ(row_text(panel, 4), "│TSLA     250.00   250.40   --       +0.00  │");
    EXPECT_EQ(row_text(panel, 5), "│NVDA     --       --       --       --     │");
    const Style up = Style{}.fg(Color::Green);
    const Style down = Style{}.fg(Color::Red);
    EXPECT_TRUE(run_has_look(panel, column_x(1), 2, 6, up));    // bids Green
    EXPECT_TRUE(run_has_look(panel, column_x(2), 2, 6, down));  // asks Red
    EXPECT_TRUE(run_has_look(panel, column_x(3), 2, 6, up));
    EXPECT_TRUE(run_has_look(panel, column_x(4), 2, 5, up));
    EXPECT_TRUE(run_has_look(panel, column_x(3), 3, 6, down));
    EXPECT_TRUE(run_has_look(panel, column_x(4), 3, 5, down));
    // TSLA shows a change without a last price, since the middle of bid and ask stands in for it.
    EXPECT_TRUE(run_has_look(panel, column_x(4), 4, 5, theme::white));
    EXPECT_TRUE(run_has_look(panel, column_x(1), 5, 2, theme::dark_gray));
    EXPECT_TRUE(run_has_look(panel, 1, 2, 4, theme::white_bold));
}

TEST_F(WatchlistViewTest, ActiveSymbolFocusAndSelection) {
    app->active_symbol = "MSFT";
    app->montage.watchlist_focused = true;
    // Selection counts from 0 over the symbols, so 2 is TSLA on screen row 4. The active MSFT is
    // on row 3, which keeps the two styles apart.
    app->montage.watchlist_view.selected = 2;
    const auto panel = draw_panel();
    EXPECT_EQ(row_text(panel, 0), "┌ Watchlist (4) — Tab:switch ───────────────┐");
    EXPECT_TRUE(run_has_look(panel, 0, 0, 1, theme::cyan));
    EXPECT_TRUE(run_has_look(panel, 1, 3, 4, theme::cyan_bold));
    EXPECT_TRUE(run_has_look(panel, 1, 4, 43, theme::selected_row));
    app->montage.watchlist_focused = false;
    EXPECT_TRUE(run_has_look(draw_panel(), 0, 0, 1, theme::gray));
}

TEST_F(WatchlistViewTest, ScrollsToKeepTheSelectedRowInView) {
    app->montage.watchlist_view.selected = 3;
    // Of the five lines, two are borders and one is the heading. Showing index 3 in the remaining
    // two needs an offset of 2.
    const auto panel = draw_panel(5);  // two rows under the heading
    EXPECT_TRUE(row_text(panel, 2).starts_with("│TSLA")) << row_text(panel, 2);
    EXPECT_TRUE(row_text(panel, 3).starts_with("│NVDA")) << row_text(panel, 3);
    EXPECT_EQ(app->montage.watchlist_view.offset, 2u);
}

// A first price seen before a reconnect still counts after it.
TEST_F(WatchlistViewTest, FirstPricesOutliveAReconnect) {
    stream({event::PriceUpdate{quote("AAPL", 189.46, 189.48, 189.47)}});
    release_connection(*app);
    EXPECT_EQ(app->montage.first_prices.of("AAPL"), 189.47);
    // Only the price after the reconnect is new: 189.05 - 189.47 = -0.42. Had the first price been
    // taken again, the change would be +0.00.
    app->state.apply(event::PriceUpdate{quote("AAPL", 189.0, 189.1, 189.05)});
    EXPECT_TRUE(find_text(draw_panel(), "-0.42"));
}

}  // namespace
}  // namespace velquor::app

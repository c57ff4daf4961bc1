/*
 * Draws the book panel into a small in-memory buffer and compares its text and styles cell by
 * cell. A test feeds a depth event through the app state, draws, then probes the result. In the
 * coordinates, row 0 is the title border, row 1 the headings and row 2 the best levels, while
 * column 0 is the left border.
 */
#include "app/montage/book_view.hpp"

#include <gtest/gtest.h>

#include "app/theme.hpp"
#include "app_fixture.hpp"
#include "montage_scene.hpp"
#include "screen_probe.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Color;
using term::Style;

class BookViewTest : public AppFixture {
  protected:
    BookViewTest() {
        // `draw_book` reads the montage settings without checking for them, so they must exist
        // before any draw.
        app->config.montage = MontageConfig{};
        app->active_symbol = "XYZ";
    }

    // Each call starts from a new buffer, so nothing from an earlier draw can satisfy a later
    // check.
    term::Buffer draw_panel(std::uint16_t width, std::uint16_t height) {
        term::Buffer buffer(term::Rect{0, 0, width, height});
        term::Frame frame(buffer);
        draw_book(*app, buffer.area(), frame);
        return buffer;
    }

    // The event's symbol matches the fixture's active symbol; otherwise the panel would not find
    // the book.
    void book(std::vector<DepthLevel> bids, std::vector<DepthLevel> asks) {
        app->state.apply(event::Depth{"XYZ", std::move(bids), std::move(asks)});
    }
};

// Bids best first on the left and asks on the right, whatever order they came in; each
// bar sums the sizes from the best level down, scaled to the larger side's total.
TEST_F(BookViewTest, SidesBesideEachOtherWithRunningSizeBars) {
    // Bid totals are 100, 400, 800 and ask totals 200, 400, so the scale is 800. With bars of 4
    // cells, the best bid fills 100 / 800 × 4 = half a cell and the best ask one cell.
    book({level(9.98, 400), level(10.00, 100), level(9.99, 300)},
         {level(10.01, 200), level(10.02, 200)});
    const auto panel = draw_panel(44, 6);
    EXPECT_EQ(row_text(panel, 0), "┌ Level 2 XYZ ─────────────────────────────┐");
    EXPECT_EQ(row_text(panel, 1), "│     Bid   Size     │     Ask   Size      │");
    EXPECT_EQ(row_text(panel, 2), "│   10.00    100 ▌   │   10.01    200 █    │");
    EXPECT_EQ(row_text(panel, 3), "│    9.99    300 ██  │   10.02    200 ██   │");
    EXPECT_EQ(row_text(panel, 4), "│    9.98    400 ████│                     │");
    EXPECT_TRUE(run_has_look(panel, 1, 1, 15, theme::heading));
    EXPECT_TRUE(run_has_look(panel, 17, 3, 2, Style{}.fg(Color::Green)));  // bid bar
    EXPECT_TRUE(run_has_look(panel, 38, 3, 2, Style{}.fg(Color::Red)));    // ask bar
    EXPECT_TRUE(run_has_look(panel, 21, 2, 1, theme::dark_gray));          // the divider
}

TEST_F(BookViewTest, BestLevelsAreHighlighted) {
    book({level(10.00, 100), level(9.99, 300)}, {level(10.01, 200), level(10.02, 50)});
    const auto panel = draw_panel(44, 6);
    // The 15 cells are the price (8), the gap (1) and the size (6). The ask side starts at column
    // 22, after the border, 20 bid cells and the divider.
    EXPECT_TRUE(run_has_look(panel, 1, 2, 15, theme::badge(Color::Green)));
    EXPECT_TRUE(run_has_look(panel, 22, 2, 15, theme::badge(Color::Red)));
    EXPECT_TRUE(run_has_look(panel, 1, 3, 8, Style{}.fg(Color::Green)));
    EXPECT_TRUE(run_has_look(panel, 10, 3, 6, theme::white));
    EXPECT_TRUE(run_has_look(panel, 22, 3, 8, Style{}.fg(Color::Red)));
}

TEST_F(BookViewTest, VenueShowsWhenTheSidesHaveRoomAndLevelsStopAtTheSetting) {
    // The third bid is left out of the totals as well as the rows, so the scale is 400, not 800:
    // the best bid fills 100 / 400 × 7 = 1.75 cells.
    app->config.montage->depth_levels = 2;
    book({level(10.00, 100, "NSDQ"), level(9.99, 300, "ARCA"), level(9.98, 400, "EDGX")},
         {level(10.01, 200, "BATS")});
    const auto wide = draw_panel(60, 8);
    const std::string blank_side(28, ' ');
    EXPECT_EQ(row_text(wide, 1), "│     Bid   Size MM          │     Ask   Size MM           │");
    EXPECT_EQ(row_text(wide, 2), "│   10.00    100 NSDQ █▊     │   10.01    200 BATS ███▌    │");
    EXPECT_EQ(row_text(wide, 3), "│    9.99    300 ARCA ███████│" + blank_side + " │");
    EXPECT_EQ(row_text(wide, 4), "│" + blank_side + "│" + blank_side + " │");
    EXPECT_TRUE(run_has_look(wide, 17, 2, 4, theme::dark_gray));
    // At the least width the venue makes way for the bar.
    EXPECT_FALSE(find_text(draw_panel(44, 8), "NSDQ"));
}

TEST_F(BookViewTest, EmptyBookAndNoSymbolSaySo) {
    // No depth event has been applied yet, so the symbol is set but has no book.
    EXPECT_TRUE(find_text(draw_panel(44, 6), "no book yet"));
    app->active_symbol.reset();
    const auto panel = draw_panel(44, 6);
    EXPECT_TRUE(find_text(panel, "no active symbol"));
    EXPECT_EQ(row_text(panel, 0), "┌ Level 2 ─────────────────────────────────┐");
}

}  // namespace
}  // namespace velquor::app

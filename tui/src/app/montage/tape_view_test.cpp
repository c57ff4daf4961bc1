/*
 * Renders the tape panel into a small buffer and compares its text and colours row by row. Events
 * go in through `stream`, then `draw_panel` draws whatever the app holds at that moment, so a test
 * can change the configuration or add prints between two draws. The `seconds` given to `print` are
 * an age: 40 shows as 14:59:20, so a smaller number is a later print.
 */
#include "app/montage/tape_view.hpp"

#include <gtest/gtest.h>

#include "app/theme.hpp"
#include "montage_scene.hpp"
#include "screen_probe.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using std::chrono::seconds;
using term::Color;
using term::Style;

// Starts each test with the montage configured and XYZ active, but with nothing streamed yet.
class TapeViewTest : public SceneFixture {
  protected:
    TapeViewTest() {
        with_montage({});
        app->active_symbol = "XYZ";
    }

    // The borders leave 42 cells of width. Of `height`, two rows go to the borders and one to the
    // heading, so 8 has room for five prints and 5 for two.
    term::Buffer draw_panel(std::uint16_t height) {
        term::Buffer buffer(term::Rect{0, 0, 44, height});
        term::Frame frame(buffer);
        draw_tape(*app, buffer.area(), frame);
        return buffer;
    }
};

// Each print keeps the colour of the side it traded on against the quote of its moment,
// even after the quote has moved on; the newest print is on top.
TEST_F(TapeViewTest, NewestFirstColouredByTheSideItTradedOn) {
    // The order of events matters: the first three prints meet the quote 10.00 / 10.02, the last
    // one 9.00 / 9.02. Judged against the later quote, the red and white rows would turn green.
    stream({event::PriceUpdate{quote("XYZ", 10.00, 10.02)},
            print("XYZ", seconds(40), 10.02, 100, "Q"),   // at the ask
            print("XYZ", seconds(30), 10.00, 250, "N"),   // at the bid
            print("XYZ", seconds(20), 10.01, 1500, "Z"),  // between
            event::PriceUpdate{quote("XYZ", 9.00, 9.02)},
            print("XYZ", seconds(10), 10.05, 2000000, "P")});  // above the new ask
    const auto panel = draw_panel(8);
    EXPECT_EQ(row_text(panel, 0), "┌ Time & Sales ────────────────────────────┐");
    EXPECT_EQ(row_text(panel, 1), "│Time         Price   Size Exch            │");
    EXPECT_EQ(row_text(panel, 2), "│14:59:50     10.05  2.00M P               │");
    EXPECT_EQ(row_text(panel, 3), "│14:59:40     10.01   1500 Z               │");
    EXPECT_EQ(row_text(panel, 4), "│14:59:30     10.00    250 N               │");
    EXPECT_EQ(row_text(panel, 5), "│14:59:20     10.02    100 Q               │");
    // A run of 30 cells spans the full text of a line: 8 + 9 + 6 + 4 and three spaces.
    EXPECT_TRUE(run_has_look(panel, 1, 1, 30, theme::heading));
    EXPECT_TRUE(run_has_look(panel, 1, 2, 30, Style{}.fg(Color::Green)));
    EXPECT_TRUE(run_has_look(panel, 1, 3, 30, theme::white));
    EXPECT_TRUE(run_has_look(panel, 1, 4, 30, Style{}.fg(Color::Red)));
    EXPECT_TRUE(run_has_look(panel, 1, 5, 30, Style{}.fg(Color::Green)));
}

TEST_F(TapeViewTest, AtMostTheConfiguredRowsAndWhatFits) {
    std::vector<BrokerEvent> prints;
    // Age falls and price rises with `i`, so the newest print is 15.00 at 14:59:05 and the next
    // 14.00 at 14:59:04.
    for (int i = 0; i < 6; ++i) {
        prints.emplace_back(print("XYZ", seconds(60 - i), 10.0 + i, 100));
    }
    stream(std::move(prints));
    // Five prints would fit in this panel, so the configured 2 is the limit and the third row
    // stays blank.
    app->config.montage->tape_rows = 2;
    auto panel = draw_panel(8);
    EXPECT_TRUE(row_text(panel, 2).starts_with("│14:59:05     15.00")) << row_text(panel, 2);
    EXPECT_TRUE(row_text(panel, 3).starts_with("│14:59:04     14.00")) << row_text(panel, 3);
    EXPECT_EQ(row_text(panel, 4), "│" + std::string(42, ' ') + "│");
    app->config.montage->tape_rows = 20;
    panel = draw_panel(5);  // room for two prints under the heading
    EXPECT_TRUE(row_text(panel, 2).starts_with("│14:59:05     15.00")) << row_text(panel, 2);
    EXPECT_TRUE(row_text(panel, 3).starts_with("│14:59:04     14.00")) << row_text(panel, 3);
    // Prints judged against no quote at all are gray; a print without a time says so.
    event::TimeAndSale untimed = print("XYZ", seconds(0), 16.0, 1);
    untimed.time.reset();
    // Streamed last, it lands on top although it has no time: the tape shows arrival order.
    stream({untimed});
    panel = draw_panel(5);
    EXPECT_TRUE(row_text(panel, 2).starts_with("│--:--:--     16.00")) << row_text(panel, 2);
    EXPECT_TRUE(run_has_look(panel, 1, 2, 30, theme::gray));
}

TEST_F(TapeViewTest, TimesAreLocal) {
    // The zone must still be in force when the panel is drawn, since the stamp becomes local time
    // only then. What reads 15:00:00 in the other tests is 10:00:00 here.
    ScopedTimeZone new_york("America/New_York");
    stream({print("XYZ", seconds(0), 10.0, 100)});
    EXPECT_TRUE(row_text(draw_panel(5), 2).starts_with("│10:00:00")) << row_text(draw_panel(5), 2);
}

TEST_F(TapeViewTest, NoPrintsYet) {
    EXPECT_TRUE(find_text(draw_panel(5), "no prints yet"));
    app->active_symbol.reset();
    EXPECT_TRUE(find_text(draw_panel(5), "no active symbol"));
}

}  // namespace
}  // namespace velquor::app

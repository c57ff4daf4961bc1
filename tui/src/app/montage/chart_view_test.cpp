#include "app/montage/chart_view.hpp"

#include <gtest/gtest.h>

#include "app/montage/braille_chart.hpp"
#include "app/theme.hpp"
#include "montage_scene.hpp"
#include "screen_probe.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using std::chrono::seconds;

class ChartViewTest : public SceneFixture {
  protected:
    ChartViewTest() {
        with_montage({});
        app->config.montage->chart_minutes = 10;
        app->active_symbol = "XYZ";
    }

    term::Buffer draw_panel(std::uint16_t width = 30, std::uint16_t height = 6) {
        term::Buffer buffer(term::Rect{0, 0, width, height});
        term::Frame frame(buffer);
        draw_chart(*app, buffer.area(), frame);
        return buffer;
    }
};

// A known series: the panel shows exactly the braille rows of the window's points, with the
// high at the top right and the low at the bottom right.
TEST_F(ChartViewTest, PlotsTheWindowWithHighAndLowLabels) {
    stream({print("XYZ", seconds(540), 10.00, 1), print("XYZ", seconds(300), 12.50, 1),
            print("XYZ", seconds(60), 11.00, 1), print("XYZ", seconds(0), 11.75, 1)});
    const auto panel = draw_panel();
    EXPECT_EQ(row_text(panel, 0), "┌ Chart XYZ 10m ─────────────┐");
    // 28 inner cells: a plot of 19, a blank, the labels' 8.
    const std::vector<PricePoint> points{{scene_ms(seconds(540)), 10.00},
                                         {scene_ms(seconds(300)), 12.50},
                                         {scene_ms(seconds(60)), 11.00},
                                         {scene_ms(seconds(0)), 11.75}};
    const auto rows = braille_chart(points, 10.00, 12.50, 19, 4);
    for (std::uint16_t y = 0; y < 4; ++y) {
        EXPECT_EQ(cells_text(panel, 1, static_cast<std::uint16_t>(1 + y), 19), rows[y]) << y;
        EXPECT_TRUE(run_has_look(panel, 1, static_cast<std::uint16_t>(1 + y), 19, theme::cyan));
    }
    EXPECT_EQ(cells_text(panel, 20, 1, 9), "    12.50");
    EXPECT_EQ(cells_text(panel, 20, 4, 9), "    10.00");
    EXPECT_TRUE(run_has_look(panel, 21, 1, 8, theme::gray));
    // The line reaches from the left edge of the plot to its right edge.
    EXPECT_NE(cells_text(panel, 1, 4, 1), " ");
    EXPECT_NE(cells_text(panel, 19, 2, 1) + cells_text(panel, 19, 3, 1), "  ");
}

TEST_F(ChartViewTest, PlotsAgainOnlyWhenTheWindowOrSizeChanges) {
    stream({print("XYZ", seconds(120), 10.00, 1), print("XYZ", seconds(60), 11.00, 1)});
    const auto first = draw_panel();
    EXPECT_EQ(app->montage.chart.builds, 1u);
    // Another symbol's prints and a redraw of the same window: nothing to plot.
    stream({print("OTHER", seconds(0), 50.0, 1)});
    EXPECT_EQ(draw_panel(), first);
    EXPECT_EQ(app->montage.chart.builds, 1u);
    // A new point, a new price for the newest point (same second), a new size.
    stream({print("XYZ", seconds(0), 10.50, 1)});
    const auto moved = draw_panel();
    EXPECT_NE(moved, first);
    EXPECT_EQ(app->montage.chart.builds, 2u);
    stream({print("XYZ", seconds(0), 10.75, 1)});
    draw_panel();
    EXPECT_EQ(app->montage.chart.builds, 3u);
    draw_panel(40, 6);
    EXPECT_EQ(app->montage.chart.builds, 4u);
    draw_panel(40, 6);
    EXPECT_EQ(app->montage.chart.builds, 4u);
    // Time moving on takes the oldest point out of the ten-minute window.
    app->services.now = [] { return kSceneNow + std::chrono::minutes(9); };
    draw_panel(40, 6);
    EXPECT_EQ(app->montage.chart.builds, 5u);
    app->active_symbol = "OTHER";
    draw_panel(40, 6);
    EXPECT_EQ(app->montage.chart.builds, 6u);
}

TEST_F(ChartViewTest, NothingToPlotSaysSo) {
    EXPECT_TRUE(find_text(draw_panel(), "no prices yet"));
    // Prices older than the window do not count.
    stream({print("XYZ", seconds(900), 10.0, 1)});
    EXPECT_TRUE(find_text(draw_panel(), "no prices yet"));
    app->active_symbol.reset();
    const auto panel = draw_panel();
    EXPECT_TRUE(find_text(panel, "no active symbol"));
    EXPECT_EQ(row_text(panel, 0), "┌ Chart 10m ─────────────────┐");
}

}  // namespace
}  // namespace velquor::app

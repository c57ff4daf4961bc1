#include "app/montage/braille_chart.hpp"

#include <gtest/gtest.h>

namespace velquor::app {
namespace {

using Rows = std::vector<std::string>;

TEST(BrailleChartTest, DiagonalRunsFromBottomLeftToTopRight) {
    // Eight dot columns and eight dot rows: one dot per column, one row higher each time.
    const std::vector<PricePoint> points{{0, 0.0}, {7000, 7.0}};
    EXPECT_EQ(braille_chart(points, 0.0, 7.0, 4, 2), (Rows{"  ⡠⠊", "⡠⠊  "}));
}

TEST(BrailleChartTest, StepsAreJoinedAndAColumnSpansItsPoints) {
    // Low then high in the next dot column: the second column covers the whole way up.
    const std::vector<PricePoint> step{{0, 10.0}, {1000, 20.0}};
    EXPECT_EQ(braille_chart(step, 10.0, 20.0, 1, 1), (Rows{"⡸"}));
    // Three points in one dot column (the first): it spans their lowest to their highest.
    const std::vector<PricePoint> bunched{{0, 10.0}, {1, 20.0}, {2, 15.0}, {1000, 15.0}};
    EXPECT_EQ(braille_chart(bunched, 10.0, 20.0, 1, 1), (Rows{"⡧"}));
}

TEST(BrailleChartTest, FlatAndSinglePricesRunThroughTheMiddleAtTheRightEdge) {
    const std::vector<PricePoint> single{{5000, 100.0}};
    EXPECT_EQ(braille_chart(single, 100.0, 100.0, 2, 1), (Rows{" ⠠"}));
    const std::vector<PricePoint> flat{{0, 100.0}, {3000, 100.0}};
    EXPECT_EQ(braille_chart(flat, 100.0, 100.0, 2, 1), (Rows{"⠤⠤"}));
}

TEST(BrailleChartTest, NoPointsNoDots) {
    EXPECT_EQ(braille_chart({}, 0.0, 1.0, 3, 2), (Rows{"   ", "   "}));
    EXPECT_TRUE(braille_chart({}, 0.0, 1.0, 3, 0).empty());
}

}  // namespace
}  // namespace velquor::app

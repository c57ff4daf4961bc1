/*
 * Checks `size_bar` for rounding, the smallest visible bar, and input outside 0 to 1.
 */
#include "app/montage/size_bar.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace velquor::app {
namespace {

struct BarCase {
    double share;
    std::uint16_t cells;
    const char* bar;
};

TEST(SizeBarTest, EighthsOfACell) {
    // Four cells hold 32 eighths, so 1/32 is exactly one, while 0.01 gives 0.32 and is raised to
    // one.
    const BarCase cases[] =
        {
            {1.0, 4, "████"},   {0.5, 4, "██"}, {0.125, 4, "▌"},
            {0.3, 4, "█▎"},                      // 9.6 eighths round to 10
            {0.96, 4, "███▉"},                   // 30.72 → 31
            {1.0 / 32, 4, "▏"}, {0.01, 4, "▏"},  // anything at all shows
            {0.0, 4, ""},       {-0.5, 4, ""},  {std::nan(""), 4, ""},
            {2.5, 3, "███"},    {1.0, 0, ""},
        };
    for (const BarCase& c : cases) {
        EXPECT_EQ(size_bar(c.share, c.cells), c.bar) << c.share << " of " << c.cells;
    }
    const char* eighths[] = {"▏", "▎", "▍", "▌", "▋", "▊", "▉", "█"};
    // Steps a single cell through its eight fill levels, ending in the full block.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(size_bar(i / 8.0, 1), eighths[i - 1]) << i << "/8";
    }
}

}  // namespace
}  // namespace velquor::app

/*
 * Checks the report for equal buffers, for differing cells and for differing areas. Where the
 * buffers differ, the tests look for fragments of the report and print all of it when a check
 * fails.
 */
#include "term/buffer_compare.hpp"

#include <gtest/gtest.h>

namespace velquor::term {
namespace {

TEST(TermBufferCompare, EqualBuffersHaveNoReport) {
    EXPECT_EQ(
        describe_differences(Buffer::with_lines({"ab", "cd"}), Buffer::with_lines({"ab", "cd"})),
        "");
}

TEST(TermBufferCompare, ReportNamesEachDifferingCellWithItsCoordinates) {
    Buffer actual = Buffer::with_lines({"abc", "def"});
    // Changes the look of the "d" at 0,1 but not its symbol, so a comparison of symbols alone
    // would miss it.
    actual.set_style(Rect{0, 1, 1, 1}, Style{}.fg(Color::Red).bold());
    const Buffer expected = Buffer::with_lines({"abX", "def"});

    const std::string report = describe_differences(actual, expected);
    EXPECT_NE(report.find("(2, 0): expected \"X\" fg=Default bg=Default mods=None, got \"c\" "
                          "fg=Default bg=Default mods=None"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("(0, 1): expected \"d\" fg=Default bg=Default mods=None, got \"d\" "
                          "fg=Red bg=Default mods=Bold"),
              std::string::npos)
        << report;
    // The "b" is the same in both buffers, so its coordinates must not appear.
    EXPECT_EQ(report.find("(1, 0)"), std::string::npos) << report;
    // Pins the order of the dumps: the actual rows end right before the expected heading.
    EXPECT_NE(report.find("  \"abc\"\n  \"def\"\nexpected:\n  \"abX\""), std::string::npos)
        << report;
}

TEST(TermBufferCompare, ReportNamesDifferentAreas) {
    const std::string report =
        describe_differences(Buffer::with_lines({"ab"}), Buffer::with_lines({"abc"}));
    EXPECT_NE(report.find("areas differ: actual x=0 y=0 width=2 height=1, expected x=0 y=0 "
                          "width=3 height=1"),
              std::string::npos)
        << report;
}

}  // namespace
}  // namespace velquor::term

/*
 * Checks how constraints over a run of cells become segment sizes, and how `Layout::split` turns
 * such sizes into rectangles. The solver tests loop over tables of cases and name the failing one;
 * the split tests add an area origin, a direction and spacing. When space is short, min segments
 * shrink first, then percentages, then lengths, and within a kind the last gives way first.
 */
#include "term/layout.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace velquor::term {
namespace {

using C = Constraint;

// `sizes` has one entry per constraint, in the same order. Their sum may be below `total`, because
// cells that no segment claims stay unused.
struct SolveCase {
    const char* name;
    std::vector<Constraint> constraints;
    std::uint16_t total;
    std::vector<std::uint16_t> sizes;
};

TEST(TermSolveConstraints, LengthMinPercentageMixes) {
    // The lengths add up to 7, so with the minimum of 6 the screen needs 13 rows; at 40 the min
    // row grows to 33.
    const std::vector<Constraint> screen = {C::length(1), C::length(4), C::length(1), C::min(6),
                                            C::length(1)};
    // Of 33 cells, 40% is 13.2 and 60% is 19.8: rounded down they leave one cell, which goes to
    // the .8 share, giving 13 and 20.
    const SolveCase cases[] = {
        {"screen rows: the min row takes the rest", screen, 40, {1, 4, 1, 33, 1}},
        {"screen rows at exactly the minimum", screen, 13, {1, 4, 1, 6, 1}},
        {"40/60 without rounding loss", {C::percentage(40), C::percentage(60)}, 15, {6, 9}},
        {"40/60: the cell lost to rounding goes to the largest remainder",
         {C::percentage(40), C::percentage(60)},
         33,
         {13, 20}},
        {"40/60: equal remainders, earlier wins",
         {C::percentage(50), C::percentage(50)},
         9,
         {5, 4}},
        {"percentages summing to 100 fill the space exactly",
         {C::percentage(28), C::percentage(15), C::percentage(20), C::percentage(22),
          C::percentage(15)},
         114,
         {32, 17, 23, 25, 17}},
        {"percentages summing to 90 leave the rest unused",
         {C::percentage(10), C::percentage(7), C::percentage(7), C::percentage(7), C::percentage(8),
          C::percentage(8), C::percentage(9), C::percentage(12), C::percentage(12),
          C::percentage(10)},
         109,
         {11, 8, 7, 7, 9, 9, 10, 13, 13, 11}},
        {"a min segment takes what percentages leave", {C::percentage(50), C::min(3)}, 10, {5, 5}},
        {"min segments share the rest, odd cells first", {C::min(2), C::min(2)}, 9, {5, 4}},
        {"without a min segment the rest stays unused",
         {C::length(3), C::percentage(50)},
         20,
         {3, 10}},
        {"a percentage over 100 counts as 100", {C::percentage(150)}, 7, {7}},
    };
    for (const SolveCase& c : cases) {
        EXPECT_EQ(solve_constraints(c.constraints, c.total), c.sizes) << c.name;
    }
}

TEST(TermSolveConstraints, TooSmallAreasShrinkMinThenPercentageThenLengthFromTheEnd) {
    const std::vector<Constraint> screen = {C::length(1), C::length(4), C::length(1), C::min(6),
                                            C::length(1)};
    // With 5 cells the min row is already 0 and the lengths still want 7, so the last two lose one
    // each. In 12 cells, 50% is 6 and gives up 4 beside the length of 10.
    const SolveCase cases[] = {
        {"the min row gives way first", screen, 10, {1, 4, 1, 3, 1}},
        {"then lengths, the last first", screen, 5, {1, 4, 0, 0, 0}},
        {"nothing at all", screen, 0, {0, 0, 0, 0, 0}},
        {"percentages before lengths", {C::length(10), C::percentage(50)}, 12, {10, 2}},
        {"over-committed percentages, the last gives way",
         {C::percentage(60), C::percentage(60)},
         10,
         {6, 4}},
    };
    for (const SolveCase& c : cases) {
        EXPECT_EQ(solve_constraints(c.constraints, c.total), c.sizes) << c.name;
    }
}

TEST(TermLayout, VerticalSplitStacksRowsFromTheAreaTop) {
    const std::vector<Rect> rows =
        Layout::vertical({C::length(1), C::min(2), C::length(1)}).split(Rect{3, 2, 10, 8});
    EXPECT_EQ(rows, (std::vector<Rect>{{3, 2, 10, 1}, {3, 3, 10, 6}, {3, 9, 10, 1}}));
}

TEST(TermLayout, HorizontalSplitTakesSpacingOffFirst) {
    Layout layout = Layout::horizontal({C::percentage(50), C::percentage(50)});
    layout.spacing = 1;
    // One of the 20 cells is spacing; the other 19 split as 9.5 each, the tie favours the first,
    // and the second starts at 0 + 10 + 1.
    EXPECT_EQ(layout.split(Rect{0, 4, 20, 2}), (std::vector<Rect>{{0, 4, 10, 2}, {11, 4, 9, 2}}));

    // Segments that do not fit are empty and sit at the far edge.
    Layout tight = Layout::horizontal({C::length(5), C::length(5)});
    tight.spacing = 1;
    // Two cells remain after spacing: the last segment drops to 0 before the first shrinks to 2.
    // The empty one starts at 1 + 2 + 1 = 4, the area's right end.
    EXPECT_EQ(tight.split(Rect{1, 0, 3, 1}), (std::vector<Rect>{{1, 0, 2, 1}, {4, 0, 0, 1}}));
}

}  // namespace
}  // namespace velquor::term

/*
 * Checks the colour mapping with tables and the pair cache with fake registration callbacks, so no
 * terminal is needed. The pair tests depend on call order, because each new combination takes the
 * next number and later expectations build on the earlier ones.
 */
#include "term/curses/color_pairs.hpp"

#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace velquor::term::curses {
namespace {

TEST(CursesColors, NamedColoursMapToTheSixteenAnsiColours) {
    // Lists all 17 enumerators, so a shifted or swapped number in the mapping shows up under the
    // colour's name.
    const std::pair<Color, int> cases[] = {
        {Color::Default, -1},     {Color::Black, 0},      {Color::Red, 1},
        {Color::Green, 2},        {Color::Yellow, 3},     {Color::Blue, 4},
        {Color::Magenta, 5},      {Color::Cyan, 6},       {Color::Gray, 7},
        {Color::DarkGray, 8},     {Color::LightRed, 9},   {Color::LightGreen, 10},
        {Color::LightYellow, 11}, {Color::LightBlue, 12}, {Color::LightMagenta, 13},
        {Color::LightCyan, 14},   {Color::White, 15},
    };
    for (const auto& [color, index] : cases) {
        EXPECT_EQ(ansi_index(color), index) << color_name(color);
    }
}

// One table row: the arguments of terminal_color, the expected result, and a label printed when
// the row fails.
struct TerminalColorCase {
    const char* name;
    Color color;
    bool foreground;
    int colors;
    bool default_colors;
    TerminalColor expected;
};

TEST(CursesColors, TerminalsWithFewerColoursFoldBrightOntoDim) {
    // The rows cover the thresholds at 16 and 8 colours, both sides of the missing default, and a
    // terminal without colours. DarkGray, 8, folds to 0 and White, 15, to 7, both flagged as
    // folded.
    const TerminalColorCase cases[] = {
        {"256 colours keep dark gray", Color::DarkGray, true, 256, true, {8, false}},
        {"16 colours keep white", Color::White, true, 16, true, {15, false}},
        {"8 colours fold dark gray onto black", Color::DarkGray, true, 8, true, {0, true}},
        {"8 colours fold white onto gray", Color::White, false, 8, true, {7, true}},
        {"8 colours keep red", Color::Red, true, 8, true, {1, false}},
        {"default stays the terminal's", Color::Default, true, 256, true, {-1, false}},
        {"default foreground without default colours",
         Color::Default,
         true,
         256,
         false,
         {7, false}},
        {"default background without default colours",
         Color::Default,
         false,
         256,
         false,
         {0, false}},
        {"no colours at all", Color::Red, true, 0, true, {-1, false}},
    };
    for (const TerminalColorCase& c : cases) {
        EXPECT_EQ(terminal_color(c.color, c.foreground, c.colors, c.default_colors), c.expected)
            << c.name;
    }
}

TEST(CursesColorPairs, MadeOnFirstUseThenReused) {
    std::vector<std::tuple<short, short, short>> made;
    // Accepts each request and records it, so the test can tell a newly made pair from a reused
    // one.
    ColorPairs pairs(64, [&made](short pair, short fg, short bg) {
        made.emplace_back(pair, fg, bg);
        return true;
    });
    // Default on default must give 0 without reaching the callback; the record checked at the end
    // has no entry for it.
    EXPECT_EQ(pairs.pair_for(-1, -1), 0);
    EXPECT_EQ(pairs.pair_for(15, 4), 1);
    EXPECT_EQ(pairs.pair_for(0, 6), 2);
    // Repeats the first combination: it must return 1 again and leave the record at two entries.
    EXPECT_EQ(pairs.pair_for(15, 4), 1);
    EXPECT_EQ(made, (std::vector<std::tuple<short, short, short>>{{1, 15, 4}, {2, 0, 6}}));
}

TEST(CursesColorPairs, FallBackToDefaultColoursWhenPairsRunOutOrAreRefused) {
    bool refuse = true;
    // The flag is captured by reference, so flipping it later makes the same callback start
    // accepting.
    ColorPairs pairs(3, [&refuse](short, short, short) { return !refuse; });
    EXPECT_EQ(pairs.pair_for(1, -1), 0);  // refused, and not remembered
    refuse = false;
    // The number refused a moment ago is offered again, so the first accepted pair is still 1.
    EXPECT_EQ(pairs.pair_for(1, -1), 1);
    EXPECT_EQ(pairs.pair_for(2, -1), 2);
    EXPECT_EQ(pairs.pair_for(3, -1), 0);  // COLOR_PAIRS is 3: pairs 1 and 2 only
    // A known pair is still found after the limit is hit, because the lookup comes before the
    // limit check.
    EXPECT_EQ(pairs.pair_for(2, -1), 2);
}

}  // namespace
}  // namespace velquor::term::curses

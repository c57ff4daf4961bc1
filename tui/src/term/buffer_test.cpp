/*
 * Exercises writing, styling, lookup and diffing of a cell buffer on small grids. Text is checked
 * through lines(), which drops styles, while looks are checked cell by cell with cell_is. Several
 * grids start away from 0,0 or are narrower than the text, so that absolute coordinates and
 * clipping are covered too.
 */
#include "term/buffer.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "term/buffer_assert.hpp"
#include "term/paragraph.hpp"

namespace velquor::term {
namespace {

TEST(TermBuffer, EveryUiSymbolTakesExactlyOneCell) {
    Buffer buffer(Rect{0, 0, 12, 1});
    const std::uint16_t end = buffer.set_string(1, 0, "▌●—½×│←→↑↓", Style{});
    // Ten symbols from column 1 end at column 11, although each takes two or three bytes in UTF-8.
    EXPECT_EQ(end, 11);
    const std::vector<std::string> cells = {"▌", "●", "—", "½", "×", "│", "←", "→", "↑", "↓"};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(buffer.cell(static_cast<std::uint16_t>(i + 1), 0)->symbol, cells[i]) << i;
    }
    EXPECT_EQ(buffer.lines(), std::vector<std::string>{" ▌●—½×│←→↑↓ "});
}

TEST(TermBuffer, SymbolsNeverShiftTheRestOfALine) {
    // The cursor cell and the arrows sit inside lines; whatever follows keeps its column.
    Buffer buffer(Rect{0, 0, 16, 2});
    const Paragraph text{.lines = {Line("AAPL▌ ×2 @ 9"), Line("← → ok")}};
    text.render(buffer.area(), buffer);
    EXPECT_TRUE(buffers_equal(buffer, Buffer::with_lines({
                                          "AAPL▌ ×2 @ 9    ",
                                          "← → ok          ",
                                      })));
    // The "9" is the twelfth code point, hence column 11; counting bytes would put it at 14, as ▌
    // adds two extra bytes and × one.
    EXPECT_EQ(buffer.cell(11, 0)->symbol, "9");
    EXPECT_EQ(buffer.cell(4, 1)->symbol, "o");
}

TEST(TermBuffer, SetStringClipsAtMaxWidthAndTheRightEdgeAndSkipsControls) {
    Buffer buffer(Rect{2, 1, 6, 2});  // columns 2..7, rows 1..2
    // Columns 2 to 7 take "abcdef"; "g" and "h" are dropped and the result is the exclusive right
    // edge, 8.
    EXPECT_EQ(buffer.set_string(2, 1, "abcdefgh", Style{}), 8);
    // Here the width limit bites before the edge: two cells from column 3 end at 5.
    EXPECT_EQ(buffer.set_string(3, 2, "xyz", Style{}, 2), 5);
    EXPECT_EQ(buffer.set_string(2, 0, "outside", Style{}), 2);  // row above: nothing written
    EXPECT_EQ(buffer.lines(), (std::vector<std::string>{"abcdef", " xy   "}));

    Buffer controls(Rect{0, 0, 4, 1});
    // The tab and the escape take no cell, so "c" lands in column 2. The literal is split because
    // "c" is a hex digit and would otherwise become part of the \x1B escape.
    controls.set_string(0, 0,
                        "a\tb\x1B"
                        "c",
                        Style{});
    EXPECT_EQ(controls.lines(), std::vector<std::string>{"abc "});
}

TEST(TermBuffer, StylesAreLaidOverWhatIsThere) {
    Buffer buffer(Rect{0, 0, 3, 1});
    buffer.set_style(buffer.area(), Style{}.fg(Color::Red).bg(Color::Blue).bold());
    buffer.set_string(1, 0, "x", Style{}.fg(Color::Green));
    // Sets no colours, so red on blue stays and only the bold laid down earlier goes away.
    buffer.set_string(2, 0, "y", Style{}.remove(Modifier::Bold));

    const Style red_on_blue_bold = Style{}.fg(Color::Red).bg(Color::Blue).bold();
    EXPECT_TRUE(cell_is(buffer, 0, 0, " ", red_on_blue_bold));
    EXPECT_TRUE(cell_is(buffer, 1, 0, "x", Style{}.fg(Color::Green).bg(Color::Blue).bold()));
    EXPECT_TRUE(cell_is(buffer, 2, 0, "y", Style{}.fg(Color::Red).bg(Color::Blue)));
}

TEST(TermBuffer, CellsOutsideTheAreaAreAbsent) {
    // Covers columns and rows 5 and 6; the right and bottom edges at 7 are already outside.
    Buffer buffer(Rect{5, 5, 2, 2});
    EXPECT_NE(buffer.cell(5, 5), nullptr);
    EXPECT_NE(buffer.cell(6, 6), nullptr);
    EXPECT_EQ(buffer.cell(7, 5), nullptr);
    EXPECT_EQ(buffer.cell(4, 5), nullptr);
    EXPECT_EQ(buffer.cell(5, 7), nullptr);
}

TEST(TermBuffer, DiffListsOnlyChangedCellsOrEverythingWhenTheAreaChanged) {
    Buffer before(Rect{0, 0, 4, 2});
    Buffer after = before;
    EXPECT_TRUE(before.diff(after).empty());

    // The lower row is edited first, yet the updates must come back in row order, with 0,0 ahead
    // of 2,1.
    after.set_string(2, 1, "z", Style{});
    after.set_style(Rect{0, 0, 1, 1}, Style{}.fg(Color::Cyan));
    const std::vector<CellUpdate> updates = before.diff(after);
    ASSERT_EQ(updates.size(), 2U);
    EXPECT_EQ(updates[0].x, 0);
    EXPECT_EQ(updates[0].y, 0);
    EXPECT_EQ(updates[0].cell->fg, Color::Cyan);
    EXPECT_EQ(updates[1].x, 2);
    EXPECT_EQ(updates[1].y, 1);
    EXPECT_EQ(updates[1].cell->symbol, "z");

    const Buffer wider(Rect{0, 0, 5, 2});
    // All cells are blank in both buffers, but the areas differ, so all 5 × 2 cells are listed.
    EXPECT_EQ(before.diff(wider).size(), 10U);
}

}  // namespace
}  // namespace velquor::term

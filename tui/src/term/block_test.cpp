/*
 * Checks the frame drawing and the inner-area computation on small in-memory buffers. The drawing
 * tests render a block, then compare either the whole buffer with one built from text rows and
 * restyled by hand, or single cells with an expected symbol and style. The inner-area test runs a
 * table of cases instead and needs no buffer.
 */
#include "term/block.hpp"

#include <gtest/gtest.h>

#include "term/buffer_assert.hpp"

namespace velquor::term {
namespace {

const Style cyan = Style{}.fg(Color::Cyan);

// Restyles the outermost rows and columns of r and leaves the symbols alone, since with_lines
// builds its rows with an empty style. The corners are styled twice, which changes nothing.
void style_frame(Buffer& buffer, const Rect& r, const Style& style) {
    buffer.set_style(Rect{r.x, r.y, r.width, 1}, style);
    buffer.set_style(Rect{r.x, static_cast<std::uint16_t>(r.bottom() - 1), r.width, 1}, style);
    buffer.set_style(Rect{r.x, r.y, 1, r.height}, style);
    buffer.set_style(Rect{static_cast<std::uint16_t>(r.right() - 1), r.y, 1, r.height}, style);
}

TEST(TermBlock, DrawsBordersAndTitleInTheBorderLook) {
    Buffer buffer(Rect{0, 0, 14, 5});
    const Block block{.title = Line(" Pos (2) "), .border_style = cyan};
    block.render(Rect{1, 1, 12, 4}, buffer);

    Buffer expected = Buffer::with_lines({
        "              ",
        " ┌ Pos (2) ─┐ ",
        " │          │ ",
        " │          │ ",
        " └──────────┘ ",
    });
    style_frame(expected, Rect{1, 1, 12, 4}, cyan);
    EXPECT_TRUE(buffers_equal(buffer, expected));
}

// The buffer is 8 wide, so 6 cells remain between the corners: the first span takes 4 and the
// second is cut to its first 2, "it".
TEST(TermBlock, TitleSpansKeepTheirOwnStyleAndAreCutBetweenTheCorners) {
    Buffer buffer(Rect{0, 0, 8, 3});
    const Style yellow = Style{}.fg(Color::Yellow).bold();
    const Block block{.title = Line({Span(" Pos", yellow), Span("itions (12) ")}),
                      .border_style = cyan};
    block.render(buffer.area(), buffer);

    Buffer expected = Buffer::with_lines({
        "┌ Posit┐",
        "│      │",
        "└──────┘",
    });
    style_frame(expected, buffer.area(), cyan);
    // Covers just the 4 cells of the first span; the second has no style of its own and keeps the
    // border's cyan.
    expected.set_style(Rect{1, 0, 4, 1}, yellow);
    EXPECT_TRUE(buffers_equal(buffer, expected));
}

TEST(TermBlock, StyleCoversTheWholeAreaUnderTheBorderStyle) {
    Buffer buffer(Rect{0, 0, 4, 3});
    const Block block{.border_style = Style{}.fg(Color::Gray), .style = Style{}.bg(Color::Blue)};
    block.render(buffer.area(), buffer);
    // The border cell combines both styles: foreground from border_style, background from style.
    // The inner cell below has only the background.
    EXPECT_TRUE(cell_is(buffer, 0, 0, "┌", Style{}.fg(Color::Gray).bg(Color::Blue)));
    EXPECT_TRUE(cell_is(buffer, 1, 1, " ", Style{}.fg(Color::Default).bg(Color::Blue)));
}

TEST(TermBlock, PartialBordersAndAnAreaClippedByTheBuffer) {
    Buffer buffer(Rect{0, 0, 5, 3});
    const Block top_and_bottom{.borders = Borders::Top | Borders::Bottom};
    top_and_bottom.render(buffer.area(), buffer);
    EXPECT_TRUE(buffers_equal(buffer, Buffer::with_lines({"─────", "     ", "─────"})));

    // A block reaching past the buffer shows only its visible part, not a smaller block.
    Buffer clipped(Rect{0, 0, 4, 2});
    // The block spans columns 1 to 10 and rows 0 to 9, so its right and bottom edges fall outside
    // the 4x2 buffer and no corner but the top left shows.
    Block{}.render(Rect{1, 0, 10, 10}, clipped);
    EXPECT_TRUE(buffers_equal(clipped, Buffer::with_lines({" ┌──", " │  "})));
}

// The name is printed when a case fails, to tell which row of the table it was.
struct InnerCase {
    const char* name;
    Block block;
    Rect area;
    Rect inner;
};

TEST(TermBlock, InnerLeavesOutBordersAndTitleRow) {
    const InnerCase cases[] = {
        {"all borders", Block{}, Rect{2, 3, 10, 5}, Rect{3, 4, 8, 3}},
        {"no borders", Block{.borders = Borders::None}, Rect{2, 3, 10, 5}, Rect{2, 3, 10, 5}},
        {"title without top border takes the first row",
         Block{.borders = Borders::None, .title = Line("T")}, Rect{0, 0, 4, 4}, Rect{0, 1, 4, 3}},
        {"left and bottom", Block{.borders = Borders::Left | Borders::Bottom}, Rect{0, 0, 4, 4},
         Rect{1, 0, 3, 3}},
        {"too small for anything inside", Block{}, Rect{5, 5, 1, 1}, Rect{6, 6, 0, 0}},
    };
    for (const InnerCase& c : cases) {
        EXPECT_EQ(c.block.inner(c.area), c.inner) << c.name;
    }
}

}  // namespace
}  // namespace velquor::term

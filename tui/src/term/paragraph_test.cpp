/*
 * Renders paragraphs into small buffers and compares the cells with a buffer built by hand. Text
 * is set through `Buffer::with_lines` and looks through `set_style`, so both the characters and
 * the styles of each cell are checked. The cases cover cutting and alignment, the layering of
 * base, line and span styles, a surrounding block, and two paragraphs drawn over one row.
 */
#include "term/paragraph.hpp"

#include <gtest/gtest.h>

#include "term/buffer_assert.hpp"

namespace velquor::term {
namespace {

TEST(TermParagraph, CutsWideLinesAtTheRightEdgeAndDropsLinesBelow) {
    Buffer buffer(Rect{0, 0, 12, 4});
    // The area spans columns 1 to 10 and rows 1 to 3. "ab" leaves 8 free cells, 4 on each side, so
    // it starts at column 5; the fourth line would need row 4, which is past the bottom.
    const Paragraph text{.lines = {
                             Line("Hello, wide world"),
                             Line("R").aligned(Alignment::Right),
                             Line("ab").aligned(Alignment::Center),
                             Line("dropped"),
                         }};
    text.render(Rect{1, 1, 10, 3}, buffer);
    EXPECT_TRUE(buffers_equal(buffer, Buffer::with_lines({
                                          "            ",
                                          " Hello, wid ",
                                          "          R ",
                                          "     ab     ",
                                      })));
}

TEST(TermParagraph, RightAlignedLineWiderThanTheAreaShowsItsStart) {
    Buffer buffer(Rect{0, 0, 5, 1});
    // The text has 9 characters for 5 cells. Right alignment must not push its start out of view,
    // so the end is what gets cut.
    const Paragraph text{.lines = {Line("v0.9.360 ")}, .alignment = Alignment::Right};
    text.render(buffer.area(), buffer);
    EXPECT_EQ(buffer.lines(), std::vector<std::string>{"v0.9."});
}

TEST(TermParagraph, LineStyleCoversItsRowAndSpansAreLaidOverIt) {
    Buffer buffer(Rect{0, 0, 8, 2});
    const Style gray = Style{}.fg(Color::Gray);
    const Style white_bold = Style{}.fg(Color::White).bold();
    const Style bar = Style{}.fg(Color::Black).bg(Color::Cyan).bold();
    const Paragraph text{.lines = {
                             Line({Span("Eq ", gray), Span("12.30", white_bold)}),
                             Line({Span("● A")}, bar),
                         }};
    text.render(buffer.area(), buffer);

    // The bullet takes several bytes but one cell, so the text fills 3 cells while the bar style
    // still runs across all 8.
    Buffer expected = Buffer::with_lines({"Eq 12.30", "● A     "});
    expected.set_style(Rect{0, 0, 3, 1}, gray);
    expected.set_style(Rect{3, 0, 5, 1}, white_bold);
    expected.set_style(Rect{0, 1, 8, 1}, bar);
    EXPECT_TRUE(buffers_equal(buffer, expected));
}

TEST(TermParagraph, BaseStyleAndBlock) {
    Buffer buffer(Rect{0, 0, 7, 3});
    const Style dark = Style{}.fg(Color::DarkGray);
    // The border takes one cell on each side, leaving 5 of 7 columns for the text. The base style
    // is laid down first and also shows on the border, since this block sets no colour.
    const Paragraph text{.lines = {Line("abcdefgh")}, .style = dark, .block = Block{}};
    text.render(buffer.area(), buffer);

    Buffer expected = Buffer::with_lines({"┌─────┐", "│abcde│", "└─────┘"});
    expected.set_style(expected.area(), dark);
    EXPECT_TRUE(buffers_equal(buffer, expected));
}

TEST(TermParagraph, FooterWithRightAlignedVersionOverTheSameRow) {
    // Two paragraphs share one row: help on the left, a version on the right.
    Buffer buffer(Rect{0, 0, 20, 1});
    const Style gray = Style{}.fg(Color::Gray);
    const Style dark = Style{}.fg(Color::DarkGray);
    Paragraph{.lines = {Line(" q:quit", gray)}}.render(buffer.area(), buffer);
    // Five characters in 20 cells start at column 15. The second paragraph must leave the cells
    // before that alone, or the help text drawn first would vanish.
    Paragraph{.lines = {Line("v1.2 ", dark)}, .alignment = Alignment::Right}.render(buffer.area(),
                                                                                    buffer);
    Buffer expected = Buffer::with_lines({" q:quit        v1.2 "});
    expected.set_style(Rect{0, 0, 7, 1}, gray);
    expected.set_style(Rect{15, 0, 5, 1}, dark);
    EXPECT_TRUE(buffers_equal(buffer, expected));
}

}  // namespace
}  // namespace velquor::term

/*
 * Checks the placing of popups and the drawing steps that put one over a screen. `centered_rect`
 * is tested on its own with a table of cases, then `Clear` on its own, and the last test chains
 * them: compute the rectangle, clear it, draw a bordered paragraph into it.
 */
#include "term/popup.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "term/block.hpp"
#include "term/buffer_assert.hpp"
#include "term/clear.hpp"
#include "term/paragraph.hpp"

namespace velquor::term {
namespace {

struct PopupCase {
    const char* name;
    Rect area;
    std::uint16_t width;
    std::uint16_t height;
    Rect popup;
};

TEST(TermCenteredRect, CentresAndClampsToTheArea) {
    const Rect console{0, 0, 40, 20};
    // The order entry popup asks for the smaller of 86 and the width less 4.
    const auto order_entry_width = static_cast<std::uint16_t>(std::min(86, 40 - 4));
    // For the odd leftover, (41 - 10) / 2 is 15 and (9 - 4) / 2 is 2, both rounded down. The empty
    // request keeps its zero size and lands on the middle point, 20 and 10.
    const PopupCase cases[] = {
        {"fits: centred", console, order_entry_width, 8, Rect{2, 6, 36, 8}},
        {"wider than the area: starts at its edge", console, 66, 16, Rect{0, 2, 40, 16}},
        {"larger both ways: the whole area", console, 50, 30, Rect{0, 0, 40, 20}},
        {"odd leftover goes right and below", Rect{0, 0, 41, 9}, 10, 4, Rect{15, 2, 10, 4}},
        {"area away from the origin", Rect{5, 3, 20, 10}, 10, 4, Rect{10, 6, 10, 4}},
        {"empty request", console, 0, 0, Rect{20, 10, 0, 0}},
    };
    for (const PopupCase& c : cases) {
        EXPECT_EQ(centered_rect(c.area, c.width, c.height), c.popup) << c.name;
    }
}

TEST(TermClear, BlanksTextAndStylesOfItsAreaOnly) {
    Buffer buffer = Buffer::with_lines({"abcd", "efgh"});
    buffer.set_style(buffer.area(), Style{}.fg(Color::Red).bg(Color::Blue).bold());
    Clear{}.render(Rect{1, 0, 2, 2}, buffer);

    // The blanked cells must match freshly built ones, so the old colours and bold have to go
    // along with the letters.
    Buffer expected = Buffer::with_lines({"a  d", "e  h"});
    expected.set_style(Rect{0, 0, 1, 2}, Style{}.fg(Color::Red).bg(Color::Blue).bold());
    expected.set_style(Rect{3, 0, 1, 2}, Style{}.fg(Color::Red).bg(Color::Blue).bold());
    EXPECT_TRUE(buffers_equal(buffer, expected));
}

TEST(TermPopup, ClearedBlockOverAScreenHidesWhatLiesBelow) {
    Buffer buffer(Rect{0, 0, 12, 5});
    for (std::uint16_t y = 0; y < 5; ++y) {
        buffer.set_string(0, y, "############", Style{}.fg(Color::Green));
    }
    // The leftovers are 4 columns and 2 rows, which puts the popup at column 2, row 1.
    const Rect popup = centered_rect(buffer.area(), 8, 3);
    // Clearing has to come before the paragraph: "ok" fills two of the six inner cells and an
    // unset style keeps what is below, so green marks would show through in the rest.
    Clear{}.render(popup, buffer);
    const Style cyan = Style{}.fg(Color::Cyan);
    Paragraph{.lines = {Line("ok")}, .block = Block{.title = Line(" T "), .border_style = cyan}}
        .render(popup, buffer);

    Buffer expected = Buffer::with_lines({
        "############",
        "##┌ T ───┐##",
        "##│ok    │##",
        "##└──────┘##",
        "############",
    });
    expected.set_style(expected.area(), Style{}.fg(Color::Green));
    // This reset must precede the cyan calls, which then recolour just the border cells, title
    // included.
    expected.set_style(popup, Style{}.fg(Color::Default));
    expected.set_style(Rect{2, 1, 8, 1}, cyan);
    expected.set_style(Rect{2, 3, 8, 1}, cyan);
    expected.set_style(Rect{2, 2, 1, 1}, cyan);
    expected.set_style(Rect{9, 2, 1, 1}, cyan);
    EXPECT_TRUE(buffers_equal(buffer, expected));
}

}  // namespace
}  // namespace velquor::term

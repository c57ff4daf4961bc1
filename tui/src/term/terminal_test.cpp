/*
 * Drives a terminal over an in-memory backend and checks which cells each draw sends, what the
 * screen then shows and how often it was cleared. Each test draws several frames or one on the
 * same terminal, because what a draw sends depends on the frame before it.
 */
#include "term/terminal.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "term/buffer_assert.hpp"
#include "term/paragraph.hpp"
#include "term/test_backend.hpp"

namespace velquor::term {
namespace {

// The callback owns its text, so it stays valid after this call returns. It draws a single line,
// which leaves any further rows blank.
std::function<void(Frame&)> show(std::string text, Style style = {}) {
    return [text = std::move(text), style](Frame& frame) {
        frame.render(Paragraph{.lines = {Line(text, style)}}, frame.area());
    };
}

TEST(TermTerminal, FirstDrawClearsAndSendsEveryCell) {
    TestBackend backend(6, 2);
    Terminal terminal(backend);
    ASSERT_TRUE(terminal.draw(show("hi")));

    EXPECT_EQ(backend.clear_count(), 1U);
    EXPECT_EQ(backend.flush_count(), 1U);
    // 6 x 2 cells: the ten blank ones are sent as well as the two with text.
    EXPECT_EQ(backend.last_flushed_cells().size(), 12U);
    EXPECT_EQ(backend.lines(), (std::vector<std::string>{"hi    ", "      "}));
    EXPECT_EQ(terminal.area(), (Rect{0, 0, 6, 2}));
}

TEST(TermTerminal, SendsOnlyTheCellsThatChanged) {
    TestBackend backend(6, 2);
    Terminal terminal(backend);
    ASSERT_TRUE(terminal.draw(show("hi")));

    ASSERT_TRUE(terminal.draw(show("hi")));
    EXPECT_TRUE(backend.last_flushed_cells().empty());

    ASSERT_TRUE(terminal.draw(show("ho")));
    // "hi" and "ho" differ only in column 1 of row 0.
    EXPECT_EQ(backend.last_flushed_cells(), (std::vector<Position>{{1, 0}}));

    // A change of colour alone is a change too.
    ASSERT_TRUE(terminal.draw(show("ho", Style{}.fg(Color::Red))));
    // `show` puts the style on the span, not on the line, so only the two letters turn red and the
    // blanks after them stay unchanged.
    EXPECT_EQ(backend.last_flushed_cells(), (std::vector<Position>{{0, 0}, {1, 0}}));

    Buffer expected = Buffer::with_lines({"ho    ", "      "});
    expected.set_style(Rect{0, 0, 2, 1}, Style{}.fg(Color::Red));
    EXPECT_TRUE(buffers_equal(backend.buffer(), expected));
    EXPECT_EQ(backend.clear_count(), 1U);
    // Four draws give four flushes, including the one that had no cells to send.
    EXPECT_EQ(backend.flush_count(), 4U);
}

TEST(TermTerminal, FollowsASizeChangeWithAFullRepaint) {
    TestBackend backend(6, 2);
    Terminal terminal(backend);
    ASSERT_TRUE(terminal.draw(show("hi")));

    backend.resize(4, 3);
    ASSERT_TRUE(terminal.draw(show("hi")));
    EXPECT_EQ(backend.clear_count(), 2U);
    // 4 x 3 is 12 cells, the same count as 6 x 2, so the clear count, the area and the lines are
    // what tell the new size from the old.
    EXPECT_EQ(backend.last_flushed_cells().size(), 12U);
    EXPECT_EQ(terminal.area(), (Rect{0, 0, 4, 3}));
    EXPECT_EQ(backend.lines(), (std::vector<std::string>{"hi  ", "    ", "    "}));

    // Back to diffs once the new size is drawn.
    ASSERT_TRUE(terminal.draw(show("hi")));
    EXPECT_TRUE(backend.last_flushed_cells().empty());
}

TEST(TermTerminal, RequestedFullRepaintSendsEverythingOnce) {
    TestBackend backend(3, 1);
    Terminal terminal(backend);
    ASSERT_TRUE(terminal.draw(show("abc")));
    terminal.request_full_repaint();
    ASSERT_TRUE(terminal.draw(show("abc")));
    EXPECT_EQ(backend.clear_count(), 2U);
    EXPECT_EQ(backend.last_flushed_cells().size(), 3U);
    ASSERT_TRUE(terminal.draw(show("abc")));
    // The request holds for one draw: the second draw resends three unchanged cells, the third
    // none.
    EXPECT_TRUE(backend.last_flushed_cells().empty());
}

TEST(TermTerminal, EachFrameStartsBlank) {
    TestBackend backend(4, 1);
    Terminal terminal(backend);
    ASSERT_TRUE(terminal.draw(show("abcd")));
    ASSERT_TRUE(terminal.draw(show("ab")));
    EXPECT_EQ(backend.lines(), std::vector<std::string>{"ab  "});
    // "cd" is not left over from the first frame: its two cells became blank, which counts as a
    // change, so they are sent.
    EXPECT_EQ(backend.last_flushed_cells(), (std::vector<Position>{{2, 0}, {3, 0}}));
    EXPECT_EQ(terminal.last_frame().lines(), std::vector<std::string>{"ab  "});
}

}  // namespace
}  // namespace velquor::term

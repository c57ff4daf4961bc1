/*
 * Builds pieces for popups: form values and options as styled spans, and a frame that draws
 * finished lines in the middle of the screen.
 */
#include "app/popup_parts.hpp"

#include "app/text_input.hpp"
#include "app/theme.hpp"
#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/paragraph.hpp"
#include "term/popup.hpp"

namespace velquor::app {

using term::Color;
using term::Line;
using term::Span;
using term::Style;

void add_value(std::vector<Span>& spans, const std::string& text, bool focused, std::size_t pad) {
    if (focused) {
        // A focused value is not padded, so whatever follows on the row starts right after the
        // cursor.
        spans.emplace_back(text + "▌", theme::cursor_cell);
        return;
    }
    // Padding is counted in characters, so a value with accented letters keeps the columns.
    std::string padded = text;
    // Longer text is kept whole, and the test keeps the unsigned subtraction from wrapping. "AAPL"
    // with a pad of 12 gets 8 spaces.
    if (const std::size_t characters = code_point_count(text); characters < pad) {
        padded.append(pad - characters, ' ');
    }
    spans.emplace_back(padded, theme::white);
}

Span option(std::string_view text, bool chosen, Color chosen_colour, bool row_focused,
            Style unfocused) {
    if (chosen) {
        return Span(text, theme::badge(chosen_colour));
    }
    return Span(text, row_focused ? theme::white : unfocused);
}

void draw_framed(const std::vector<Line>& lines, std::string_view title, std::uint16_t width,
                 std::uint16_t height, term::Frame& frame) {
    const term::Rect area = term::centered_rect(frame.area(), width, height);
    // Has to come before the paragraph, which is drawn into the same rectangle.
    frame.render(term::Clear{}, area);
    frame.render(
        term::Paragraph{
            .lines = lines,
            .block = term::Block{.title = Line(std::string(title), theme::title),
                                 .border_style = theme::cyan},
        },
        area);
}

}  // namespace velquor::app

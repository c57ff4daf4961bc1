/*
 * Draws a frame with an optional title and computes the area left inside it. Rendering works in
 * layers, each over the last: the base style, the edges, the corners, then the title. Edge
 * positions come from the full area while the drawing loops run over its visible part, so a
 * clipped block looks cut off rather than shrunk. The inner computation and the rendering must
 * agree on which rows and columns the frame takes.
 */
#include "term/block.hpp"

#include <algorithm>

#include "term/aligned_line.hpp"

namespace velquor::term {

namespace {

void draw_horizontal(Buffer& buffer, const Rect& area, std::uint16_t y, const Style& style) {
    for (std::uint16_t x = area.left(); x < area.right(); ++x) {
        buffer.set_string(x, y, "─", style, 1);
    }
}

void draw_vertical(Buffer& buffer, const Rect& area, std::uint16_t x, const Style& style) {
    for (std::uint16_t y = area.top(); y < area.bottom(); ++y) {
        buffer.set_string(x, y, "│", style, 1);
    }
}

}  // namespace

// Works in int and clamps each side against the opposite one, so a small area shrinks to zero size
// instead of wrapping. With all borders, a 1x1 area at (5,5) moves left and top to 6, and right
// and bottom then stay at 6.
Rect Block::inner(const Rect& area) const {
    int left = area.left();
    int top = area.top();
    int right = area.right();
    int bottom = area.bottom();
    if (has_border(borders, Borders::Left)) {
        left = std::min(left + 1, right);
    }
    if (has_border(borders, Borders::Right)) {
        right = std::max(right - 1, left);
    }
    if (has_border(borders, Borders::Top) || !title.spans.empty()) {
        top = std::min(top + 1, bottom);
    }
    if (has_border(borders, Borders::Bottom)) {
        bottom = std::max(bottom - 1, top);
    }
    return Rect{static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top)};
}

void Block::render(const Rect& area, Buffer& buffer) const {
    // Borders go where the whole block puts them; the buffer drops what lies outside it.
    const Rect visible = area.intersection(buffer.area());
    if (visible.empty() || area.empty()) {
        return;
    }
    buffer.set_style(visible, style);
    const Style line_style = style.patch(border_style);
    // The early return above rules out a zero width or height, so subtracting 1 cannot wrap.
    const auto last_x = static_cast<std::uint16_t>(area.right() - 1);
    const auto last_y = static_cast<std::uint16_t>(area.bottom() - 1);
    const bool top = has_border(borders, Borders::Top);
    const bool bottom = has_border(borders, Borders::Bottom);
    const bool left = has_border(borders, Borders::Left);
    const bool right = has_border(borders, Borders::Right);

    if (top) {
        draw_horizontal(buffer, visible, area.top(), line_style);
    }
    if (bottom) {
        draw_horizontal(buffer, visible, last_y, line_style);
    }
    if (left) {
        draw_vertical(buffer, visible, area.left(), line_style);
    }
    if (right) {
        draw_vertical(buffer, visible, last_x, line_style);
    }
    // Corners come after the edges because they replace the line symbols where two edges cross. A
    // corner needs both its sides; with one missing, the remaining edge runs to the end.
    if (top && left) {
        buffer.set_string(area.left(), area.top(), "┌", line_style, 1);
    }
    if (top && right) {
        buffer.set_string(last_x, area.top(), "┐", line_style, 1);
    }
    if (bottom && left) {
        buffer.set_string(area.left(), last_y, "└", line_style, 1);
    }
    if (bottom && right) {
        buffer.set_string(last_x, last_y, "┘", line_style, 1);
    }

    if (title.spans.empty()) {
        return;
    }
    const int title_left = area.left() + (left ? 1 : 0);
    const int title_right = area.right() - (right ? 1 : 0);
    // No room is left between the side borders, for instance in a block one or two cells wide with
    // both of them.
    if (title_right <= title_left) {
        return;
    }
    const Rect row{static_cast<std::uint16_t>(title_left), area.top(),
                   static_cast<std::uint16_t>(title_right - title_left), 1};
    render_aligned_line(buffer, row, title, Alignment::Left, LineFill::TextOnly);
}

}  // namespace velquor::term

#include "term/paragraph.hpp"

#include "term/aligned_line.hpp"

namespace velquor::term {

void Paragraph::render(const Rect& area, Buffer& buffer) const {
    // Rows and cells outside the buffer are laid out as usual and dropped by the buffer.
    buffer.set_style(area, style);
    Rect text_area = area;
    if (block) {
        block->render(area, buffer);
        text_area = block->inner(area);
    }
    std::uint16_t y = text_area.top();
    for (const Line& line : lines) {
        if (y >= text_area.bottom()) {
            break;
        }
        render_aligned_line(buffer, Rect{text_area.x, y, text_area.width, 1}, line, alignment,
                            LineFill::WholeRow);
        ++y;
    }
}

}  // namespace velquor::term

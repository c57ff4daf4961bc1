/*
 * Places one styled line in a row by turning its alignment into a left indent, then leaves the
 * writing and cutting to the buffer.
 */
#include "term/aligned_line.hpp"

#include <cstddef>

namespace velquor::term {

void render_aligned_line(Buffer& buffer, const Rect& row, const Line& line, Alignment fallback,
                         LineFill fill) {
    if (row.empty()) {
        return;
    }
    const Rect first_row{row.x, row.y, row.width, 1};
    if (fill == LineFill::WholeRow) {
        buffer.set_style(first_row, line.style);
    }
    const std::size_t width = line.width();
    std::size_t indent = 0;
    // Guards the unsigned subtraction; a line as wide as the row or wider keeps indent 0.
    if (width < row.width) {
        const std::size_t free = row.width - width;
        switch (line.alignment.value_or(fallback)) {
            case Alignment::Left:
                break;
            case Alignment::Center:
                // A 5-cell line in a 10-cell row has 5 free, so it gets 2 on the left and 3 on the
                // right.
                indent = free / 2;
                break;
            case Alignment::Right:
                indent = free;
                break;
        }
    }
    buffer.set_line(static_cast<std::uint16_t>(row.x + indent), row.y, line,
                    static_cast<std::uint16_t>(row.width - indent));
}

}  // namespace velquor::term

/*
 * Resets each cell of an area, clipped to the buffer first so that cell() cannot return null in
 * the loop.
 */
#include "term/clear.hpp"

namespace velquor::term {

void Clear::render(const Rect& area, Buffer& buffer) const {
    const Rect clipped = area.intersection(buffer.area());
    for (std::uint16_t y = clipped.top(); y < clipped.bottom(); ++y) {
        for (std::uint16_t x = clipped.left(); x < clipped.right(); ++x) {
            buffer.cell(x, y)->reset();
        }
    }
}

}  // namespace velquor::term

/*
 * Merges partial styles into a cell's resolved look and converts that look back into a style.
 */
#include "term/cell.hpp"

namespace velquor::term {

void Cell::set_style(const Style& style) {
    if (style.foreground) {
        fg = *style.foreground;
    }
    if (style.background) {
        bg = *style.background;
    }
    // Removal goes first, so a modifier both removed and added ends up set.
    modifiers = (modifiers & ~style.removed) | style.added;
}

Style Cell::style() const {
    return Style{}.fg(fg).bg(bg).add(modifiers);
}

void Cell::reset() {
    *this = Cell{};
}

}  // namespace velquor::term

/*
 * Centres a popup by clamping its size to the area, then putting half the leftover cells before it
 * on each axis.
 */
#include "term/popup.hpp"

#include <algorithm>

namespace velquor::term {

Rect centered_rect(const Rect& area, std::uint16_t width, std::uint16_t height) {
    // Clamping first keeps the leftover from going negative in the offsets below.
    const std::uint16_t w = std::min(width, area.width);
    const std::uint16_t h = std::min(height, area.height);
    return Rect{static_cast<std::uint16_t>(area.x + (area.width - w) / 2),
                static_cast<std::uint16_t>(area.y + (area.height - h) / 2), w, h};
}

}  // namespace velquor::term

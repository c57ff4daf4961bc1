#pragma once

#include <cstdint>

#include "term/rect.hpp"

namespace velquor::term {

/// A `width` × `height` rectangle centred in `area` (odd cells left over go right and below).
/// Each side is clamped to the area's, so a popup larger than the area starts at its edge and
/// fills it.
Rect centered_rect(const Rect& area, std::uint16_t width, std::uint16_t height);

}  // namespace velquor::term

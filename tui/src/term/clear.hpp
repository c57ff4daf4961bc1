#pragma once

#include "term/buffer.hpp"
#include "term/rect.hpp"

namespace velquor::term {

/// Blanks an area (space, default colours, no attributes) so that a popup hides what lies below.
struct Clear {
    void render(const Rect& area, Buffer& buffer) const;
};

}  // namespace velquor::term

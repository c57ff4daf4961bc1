#pragma once

#include <optional>
#include <vector>

#include "term/block.hpp"
#include "term/buffer.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

namespace velquor::term {

/// Lines of styled text, one per row from the top, never wrapped. `style` covers the whole area
/// first; each line's style covers its row; spans are laid over that. A line wider than the area
/// is cut at the right edge (whatever its alignment); lines below the area are not drawn.
struct Paragraph {
    std::vector<Line> lines{};
    Style style{};
    /// For lines that set no alignment of their own.
    Alignment alignment = Alignment::Left;
    /// Drawn around the text, which then goes into the block's inner area.
    std::optional<Block> block{};

    void render(const Rect& area, Buffer& buffer) const;
};

}  // namespace velquor::term

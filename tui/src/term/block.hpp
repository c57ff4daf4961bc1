#pragma once

#include <cstdint>

#include "term/buffer.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

namespace velquor::term {

/// Which sides of a block carry a border, combinable with `|`.
enum class Borders : std::uint8_t {
    None = 0,
    Top = 1U << 0U,
    Right = 1U << 1U,
    Bottom = 1U << 2U,
    Left = 1U << 3U,
    All = 0x0F,
};

constexpr Borders operator|(Borders a, Borders b) {
    return static_cast<Borders>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has_border(Borders set, Borders side) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(side)) ==
           static_cast<std::uint8_t>(side);
}

/// A frame around an area, drawn with single lines (┌─┐│└┘), with an optional title.
///
/// `style` covers the whole area first; the border symbols get `border_style` laid over it. The
/// title is written over the top row one cell after the left edge (its `alignment` may move it
/// within the top row less the corners) and cut to fit; its cells keep the look below them (the
/// border's) with the title line's own styles laid over it. A title without a top border takes
/// the first row, which `inner` then leaves out.
struct Block {
    Borders borders = Borders::All;
    Line title{};
    Style border_style{};
    Style style{};

    /// The area inside the borders (and the title row, see above).
    Rect inner(const Rect& area) const;
    void render(const Rect& area, Buffer& buffer) const;
};

}  // namespace velquor::term

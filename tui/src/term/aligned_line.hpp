#pragma once

#include "term/buffer.hpp"
#include "term/rect.hpp"
#include "term/text.hpp"

namespace velquor::term {

/// Whether a line's own style covers its whole row or only the cells its text takes.
enum class LineFill : std::uint8_t { WholeRow, TextOnly };

/// Draws `line` on the first row of `row`: placed by `line.alignment`, else by `fallback`
/// (centred lines lean left by half a cell), and cut at the right edge of `row` when it is wider,
/// whatever the alignment.
void render_aligned_line(Buffer& buffer, const Rect& row, const Line& line, Alignment fallback,
                         LineFill fill);

}  // namespace velquor::term

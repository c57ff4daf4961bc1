#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/frame.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

// Pieces every popup is drawn with.
namespace velquor::app {

/// Appends a form value: padded to `pad` characters in White, or followed by the block
/// cursor when focused.
void add_value(std::vector<term::Span>& spans, const std::string& text, bool focused,
               std::size_t pad);

/// One option of a pair: the chosen one as a badge in `chosen_colour`, the other White when
/// its row is focused, else `unfocused`.
term::Span option(std::string_view text, bool chosen, term::Color chosen_colour, bool row_focused,
                  term::Style unfocused);

/// Clears a `width` × `height` rectangle centred in the frame and draws `lines` in it inside
/// a cyan frame titled `title`.
void draw_framed(const std::vector<term::Line>& lines, std::string_view title, std::uint16_t width,
                 std::uint16_t height, term::Frame& frame);

}  // namespace velquor::app

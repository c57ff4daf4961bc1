#pragma once

#include <cstddef>
#include <string_view>

namespace velquor::dxtrade {

/// The first `max_chars` characters of `text` (all of it when shorter). A character is one
/// UTF-8 sequence: a cut never falls inside one, so a log line never holds half a character.
/// Stray continuation bytes stay with the character before them.
std::string_view leading_chars(std::string_view text, std::size_t max_chars);

}  // namespace velquor::dxtrade

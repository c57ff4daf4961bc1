#pragma once

#include <cstddef>
#include <string_view>

namespace velquor {

/// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// The longest prefix of the valid UTF-8 `text` that has at most `max_bytes` bytes and ends on
/// a character boundary.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes);

/// The first `max_chars` characters of the valid UTF-8 `text` (all of it when shorter).
std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_chars);

}  // namespace velquor

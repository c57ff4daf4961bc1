#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::app {

/// Appends one code point as UTF-8.
void append_utf8(std::string& text, char32_t ch);

/// Removes the last code point, if any.
void pop_utf8(std::string& text);

/// The number of code points in UTF-8 `text`.
std::size_t code_point_count(std::string_view text);

/// At most `count` code points of `text` from code point `first` on.
std::string code_point_slice(std::string_view text, std::size_t first, std::size_t count);

/// `text` without leading and trailing white space (every Unicode White_Space character).
std::string trim(std::string_view text);

/// ASCII letters upper-cased; every other byte kept.
std::string to_upper_ascii(std::string_view text);

/// The whole text read as a decimal number ("12.5", ".5", "5."); nothing otherwise.
std::optional<double> parse_decimal(std::string_view text);

/// The whole text read as a 32-bit signed integer; nothing when empty or out of range.
std::optional<std::int32_t> parse_int32(std::string_view text);

}  // namespace velquor::app

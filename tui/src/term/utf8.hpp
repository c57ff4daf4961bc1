#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velquor::term {

/// One code point read from the front of a UTF-8 text.
struct DecodedCodePoint {
    char32_t code_point = 0;
    /// Bytes taken from the text: 1 to 4, and 1 for a malformed byte.
    std::size_t length = 0;
};

/// The replacement character that stands for a malformed byte.
inline constexpr char32_t replacement_character = U'\uFFFD';

/// Reads the first code point of a non-empty `text`. A malformed sequence (stray continuation
/// byte, overlong form, surrogate, beyond U+10FFFF, cut short) yields U+FFFD for one byte.
DecodedCodePoint decode_utf8(std::string_view text);

/// The UTF-8 form of `code_point`; U+FFFD for surrogates and values beyond U+10FFFF.
std::string encode_utf8(char32_t code_point);

/// Whether a code point takes a cell on screen. Control characters (C0, DEL, C1) do not; every
/// other code point takes exactly one cell. East-Asian double-width text is out of scope.
bool takes_cell(char32_t code_point);

/// Cells `text` takes on screen: its code points less control characters.
std::size_t display_width(std::string_view text);

/// Calls `visit(std::string_view symbol)` with the UTF-8 of each code point of `text` that takes
/// a cell, in order; malformed bytes come out as U+FFFD. Stops early when `visit` returns false.
template <class Visit>
void for_each_symbol(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const DecodedCodePoint decoded = decode_utf8(text);
        const std::string_view raw = text.substr(0, decoded.length);
        text.remove_prefix(decoded.length);
        if (!takes_cell(decoded.code_point)) {
            continue;
        }
        const bool keep_going = decoded.code_point == replacement_character
                                    ? visit(std::string_view{"\xEF\xBF\xBD"})
                                    : visit(raw);
        if (!keep_going) {
            return;
        }
    }
}

}  // namespace velquor::term

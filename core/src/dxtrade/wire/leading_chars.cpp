/*
 * Cuts UTF-8 text to a number of characters by counting the bytes that begin one; the result is a
 * view into the caller's text, not a copy.
 */
#include "dxtrade/wire/leading_chars.hpp"

namespace velquor::dxtrade {
namespace {

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string_view leading_chars(std::string_view text, std::size_t max_chars) {
    if (text.size() <= max_chars) {
        return text;  // never more characters than bytes
    }
    std::size_t starts = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With "abcdef" and 3, the letters a, b and c raise the count to 3, and d then cuts at
        // index 3.
        if (!is_continuation_byte(text[i]) && starts++ == max_chars) {
            return text.substr(0, i);
        }
    }
    return text;
}

}  // namespace velquor::dxtrade

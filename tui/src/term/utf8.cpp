/*
 * Converts between UTF-8 and code points and measures text in cells. The width comes from
 * `for_each_symbol`, which walks the text with `decode_utf8` and drops what `takes_cell` refuses,
 * so drawing through that walk and measuring agree.
 */
#include "term/utf8.hpp"

#include <cstdint>

namespace velquor::term {

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// Taking one byte lets decoding resume right after it: E2 41 41 reads as U+FFFD, then "A" twice.
DecodedCodePoint malformed() {
    return {replacement_character, 1};
}

}  // namespace

DecodedCodePoint decode_utf8(std::string_view text) {
    if (text.empty()) {
        // Length 0 moves a caller's loop nowhere, so such a loop must test for empty text itself.
        return {0, 0};
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80U) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The least value that needs this many bytes. C0 AF carries 0x2F, below 0x80, and is thus
    // refused as overlong.
    char32_t smallest = 0;
    if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        value = lead & 0x1FU;
        smallest = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        value = lead & 0x0FU;
        smallest = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        value = lead & 0x07U;
        smallest = 0x10000;
    } else {
        return malformed();
    }
    // Must precede the loop, which reads `length` bytes without further bounds checks.
    if (text.size() < length) {
        return malformed();
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!is_continuation(byte)) {
            return malformed();
        }
        // Each continuation byte appends six bits: C2 BD starts with 0x02 and becomes 0x02 << 6 |
        // 0x3D = 0xBD.
        value = (value << 6U) | (byte & 0x3FU);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // The bit patterns alone admit these values: ED A0 80 gives 0xD800 and F4 90 80 80 gives
    // 0x110000.
    if (value < smallest || value > 0x10FFFF || surrogate) {
        return malformed();
    }
    return {value, length};
}

std::string encode_utf8(char32_t code_point) {
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
        // Replaced before the length is chosen, so the result is the three bytes EF BF BD.
        code_point = replacement_character;
    }
    const auto value = static_cast<std::uint32_t>(code_point);
    std::string out;
    if (value < 0x80U) {
        out += static_cast<char>(value);
    } else if (value < 0x800U) {
        out += static_cast<char>(0xC0U | (value >> 6U));
        out += static_cast<char>(0x80U | (value & 0x3FU));
    } else if (value < 0x10000U) {
        out += static_cast<char>(0xE0U | (value >> 12U));
        out += static_cast<char>(0x80U | ((value >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (value & 0x3FU));
    } else {
        out += static_cast<char>(0xF0U | (value >> 18U));
        out += static_cast<char>(0x80U | ((value >> 12U) & 0x3FU));
        out += static_cast<char>(0x80U | ((value >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (value & 0x3FU));
    }
    return out;
}

bool takes_cell(char32_t code_point) {
    const bool c0_or_del = code_point < 0x20 || code_point == 0x7F;
    const bool c1 = code_point >= 0x80 && code_point < 0xA0;
    return !c0_or_del && !c1;
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    // Returning true keeps the walk going to the end of the text.
    for_each_symbol(text, [&width](std::string_view) {
        ++width;
        return true;
    });
    return width;
}

}  // namespace velquor::term

/*
 * Treats UTF-8 text as plain bytes: it edits and slices by code point, trims Unicode white space
 * and reads numbers. The code-point walks rest on one test: a byte of the form 10xxxxxx continues
 * a code point, and any other byte starts one. Nothing validates the text as a whole, so counts
 * and cuts are only as good as the UTF-8 passed in. The parsers accept a string only when the
 * number uses up every byte of it.
 */
#include "app/text_input.hpp"

#include <charconv>
#include <optional>

namespace velquor::app {

// The lead byte's high bits tell the length, and each later byte carries six bits. U+00E9 takes
// the second branch: 0xC0 | 3 gives 0xC3, then 0x80 | 0x29 gives 0xA9. The value is not checked,
// so callers must pass a valid code point.
void append_utf8(std::string& text, char32_t ch) {
    if (ch < 0x80) {
        text += static_cast<char>(ch);
    } else if (ch < 0x800) {
        text += static_cast<char>(0xC0 | (ch >> 6));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        text += static_cast<char>(0xE0 | (ch >> 12));
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (ch >> 18));
        text += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

void pop_utf8(std::string& text) {
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) {
            return;  // removed the first byte of the code point
        }
    }
}

namespace {

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += continuation(c) ? 0 : 1;
    }
    return count;
}

// Both loops advance their counter only on bytes that start a code point, so a cut never lands
// inside one. For "aéb" with first 1 and count 1, begin stops at byte 1 and end at byte 3, giving
// "é". A `first` past the end leaves begin at the size, and the result is empty.
std::string code_point_slice(std::string_view text, std::size_t first, std::size_t count) {
    std::size_t begin = 0;
    std::size_t index = 0;
    for (; begin < text.size(); ++begin) {
        if (!continuation(text[begin]) && index++ == first) {
            break;
        }
    }
    std::size_t end = begin;
    std::size_t taken = 0;
    for (; end < text.size(); ++end) {
        if (!continuation(text[end]) && taken++ == count) {
            break;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point of the well-formed UTF-8 sequence `bytes`, or nothing.
std::optional<char32_t> decode(std::string_view bytes) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    switch (bytes.size()) {
        case 1:
            // A lone byte from 0x80 up is not a whole character; returning nothing makes the
            // trimming stop there and keep it.
            return b(0) < 0x80 ? std::optional<char32_t>(b(0)) : std::nullopt;
        case 2:
            return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        case 3:
            return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        default:
            return std::nullopt;  // no white space lies beyond three bytes
    }
}

std::size_t leading_white_space(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at + 1;
        while (next < text.size() && continuation(text[next])) {
            ++next;
        }
        const auto c = decode(text.substr(at, next - at));
        if (!c || !is_white_space(*c)) {
            break;
        }
        at = next;
    }
    return at;
}

std::size_t trailing_white_space(std::string_view text) {
    std::size_t at = text.size();
    while (at > 0) {
        // Walks back over continuation bytes to the lead byte, since the last byte alone cannot
        // tell which character ends the text.
        std::size_t start = at - 1;
        while (start > 0 && continuation(text[start])) {
            --start;
        }
        const auto c = decode(text.substr(start, at - start));
        if (!c || !is_white_space(*c)) {
            break;
        }
        at = start;
    }
    return text.size() - at;
}

}  // namespace

std::string trim(std::string_view text) {
    // The front goes first: text of white space only is then already empty, and the second scan
    // finds nothing to remove.
    text.remove_prefix(leading_white_space(text));
    text.remove_suffix(trailing_white_space(text));
    return std::string(text);
}

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::optional<double> parse_decimal(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 with `end`
    // short of the text; comparing `end` rejects it.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parse_int32(std::string_view text) {
    // from_chars takes a minus sign but no plus, so one plus is dropped here. A bare "+" becomes
    // empty and is refused below.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace velquor::app

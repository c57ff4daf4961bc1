/*
 * Scans the text for bytes that need escaping and returns a plain copy when there are none;
 * otherwise a second pass builds the escaped string.
 */
#include "text/control_chars.hpp"

#include <algorithm>

namespace velquor {
namespace {

// The byte must be unsigned: as a negative char, 0xc3 would count as below 0x20.
bool needs_escape(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

}  // namespace

std::string escape_control_chars(std::string_view text) {
    if (std::ranges::none_of(text, [](char c) { return needs_escape(static_cast<unsigned char>(c)); })) {
        return std::string(text);
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!needs_escape(c)) {
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            // High digit first: 0x1b gives '1', then 'b'.
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

}  // namespace velquor

/*
 * Checks decoding, encoding and cell counting on byte sequences written out by hand, covering each
 * sequence length and each kind of malformed input.
 */
#include "term/utf8.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace velquor::term {
namespace {

struct DecodeCase {
    const char* name;
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;
};

TEST(TermUtf8, DecodesOneCodePointOrReplacesOneMalformedByte) {
    // The malformed cases all expect length 1, whatever length their lead byte announces.
    const DecodeCase cases[] = {
        {"ascii", "a", U'a', 1},
        {"two bytes", "\xC2\xBD", U'½', 2},
        {"three bytes", "\xE2\x96\x8C", U'▌', 3},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"stray continuation", "\x80", replacement_character, 1},
        {"overlong slash", "\xC0\xAF", replacement_character, 1},
        {"surrogate", "\xED\xA0\x80", replacement_character, 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", replacement_character, 1},
        {"cut short", "\xE2\x96", replacement_character, 1},
        {"bad continuation", "\xE2\x41\x41", replacement_character, 1},
    };
    for (const DecodeCase& c : cases) {
        const DecodedCodePoint decoded = decode_utf8(c.bytes);
        EXPECT_EQ(decoded.code_point, c.code_point) << c.name;
        EXPECT_EQ(decoded.length, c.length) << c.name;
    }
}

TEST(TermUtf8, EncodeRoundTripsThroughDecode) {
    // U+07FF is the last value that fits two bytes. U+FFFD is a valid code point too: it decodes
    // with length 3, which tells it from a malformed byte, reported with length 1.
    for (const char32_t cp : {U'a', U'½', U'—', U'▌', U'\U0001F600', U'\u07FF', U'\uFFFD'}) {
        const std::string bytes = encode_utf8(cp);
        const DecodedCodePoint decoded = decode_utf8(bytes);
        EXPECT_EQ(decoded.code_point, cp);
        EXPECT_EQ(decoded.length, bytes.size());
    }
    EXPECT_EQ(encode_utf8(0xD800), "\xEF\xBF\xBD");
}

TEST(TermUtf8, EachUiSymbolIsOneCellAndControlsTakeNone) {
    EXPECT_EQ(display_width("▌●—½×│←→↑↓"), 10U);
    // The literal is split because a hex escape takes every hex digit that follows, so "c" would
    // become part of \x1B. Only a, b and c take cells.
    EXPECT_EQ(display_width("a\tb\x1B"
                            "c\x7F"),
              3U);
    EXPECT_EQ(display_width("\xC2\x85"), 0U);  // C1 control NEL
    EXPECT_EQ(display_width("\xFF\xFE"), 2U);  // two malformed bytes, two replacement cells

    std::vector<std::string> symbols;
    for_each_symbol("x\xFFy", [&symbols](std::string_view s) {
        // Copied into strings, since the visitor receives only a view.
        symbols.emplace_back(s);
        return true;
    });
    EXPECT_EQ(symbols, (std::vector<std::string>{"x", "\xEF\xBF\xBD", "y"}));
}

}  // namespace
}  // namespace velquor::term

/*
 * Runs a table of inputs through escape_control_chars and compares each result with the expected
 * text.
 */
#include "text/control_chars.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(EscapeControlChars, EachControlCharacterBecomesVisibleText) {
    // The row with an explicit length of 6 needs it to keep its embedded zero byte.
    const struct {
        std::string_view text;
        std::string_view escaped;
    } cases[] = {
        {"plain text, tab\tkept", "plain text, tab\tkept"},
        {"type=A\nB", "type=A\\nB"},
        {"a\r\nb", "a\\r\\nb"},
        {std::string_view("\x1b[2J\x00\x7f", 6), "\\x1b[2J\\x00\\x7f"},
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_control_chars(c.text), c.escaped) << c.text;
    }
}

}  // namespace
}  // namespace velquor

#include "app/text_input.hpp"

#include <gtest/gtest.h>

namespace velquor::app {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {" \t https://demo.example \r\n", "https://demo.example"},
        {"\u00a0\u3000demo\u2003\u00a0", "demo"},  // no-break, ideographic, em spaces
        {"\u00a0\u2028\u0085", ""},                // white space only
        {"a\u00a0b", "a\u00a0b"},                  // inside stays
        {"\u00e9t\u00e9 ", "\u00e9t\u00e9"},       // letters of two bytes are kept
        {"\u200b x \u200b", "\u200b x \u200b"},    // zero-width space is not white
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
    }
}

}  // namespace
}  // namespace velquor::app

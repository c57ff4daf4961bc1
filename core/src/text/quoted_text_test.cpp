#include "text/quoted_text.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

std::string quoted(std::string_view text, QuoteSyntax syntax) {
    std::string out;
    append_quoted(out, text, syntax);
    return out;
}

// One text with every kind of byte the rules tell apart, written in each syntax.
TEST(QuotedText, EachSyntaxEscapesItsOwnWay) {
    const std::string text = std::string("a\"b\\c\nd\re\tf\bg\fh\x01i\x7fj\xc3\xa9k") + '\0';
    EXPECT_EQ(quoted(text, QuoteSyntax::Json),
              "\"a\\\"b\\\\c\\nd\\re\\tf\\bg\\fh\\u0001i\x7fj\xc3\xa9k\\u0000\"");
    EXPECT_EQ(quoted(text, QuoteSyntax::Toml),
              "\"a\\\"b\\\\c\\nd\\re\\tf\\u0008g\\u000Ch\\u0001i\\u007Fj\xc3\xa9k\\u0000\"");
    EXPECT_EQ(quoted(text, QuoteSyntax::Debug),
              "\"a\\\"b\\\\c\\nd\\re\\tf\\u{8}g\\u{c}h\\u{1}i\\u{7f}j\xc3\xa9k\\u{0}\"");
}

}  // namespace
}  // namespace velquor

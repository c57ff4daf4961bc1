/*
 * Checks the encoder on single values and the query builder on whole targets, comparing exact
 * text, so the upper-case hex digits are fixed too.
 */
#include "dxtrade/url_encode.hpp"

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

TEST(PercentEncode, KeepsOnlyUnreservedCharacters) {
    struct Case {
        const char* value;
        const char* encoded;
    };
    // The two bytes C3 A9 form one UTF-8 character but give two escapes.
    const Case cases[] = {
        {"AAPL", "AAPL"},       {"ACC-1_x.y~z", "ACC-1_x.y~z"}, {"A&B", "A%26B"}, {"a=b", "a%3Db"},
        {"x#y?z", "x%23y%3Fz"}, {"two words", "two%20words"},   {"1+1", "1%2B1"}, {"50%", "50%25"},
        {"BRK/B", "BRK%2FB"},   {"\xc3\xa9", "%C3%A9"},         {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(c.value), c.encoded) << c.value;
    }
}

TEST(WithQuery, EncodesValuesAndKeepsParameterOrder) {
    EXPECT_EQ(with_query("/p", {}), "/p");
    // An empty value keeps its name and "=", and the repeated name "t" stays twice.
    EXPECT_EQ(with_query("/api/x", {{"accountId", ""}, {"symbol", "A&B"}, {"t", "T"}, {"t", "U"}}),
              "/api/x?accountId=&symbol=A%26B&t=T&t=U");
}

}  // namespace
}  // namespace velquor::dxtrade

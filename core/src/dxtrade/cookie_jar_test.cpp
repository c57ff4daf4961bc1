/*
 * Pins down the cookie map's rules: how a header value is split and trimmed, which input is
 * ignored, and how the map is rendered.
 */
#include "dxtrade/cookie_jar.hpp"

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

TEST(MergeSetCookie, StoresOnlyTheTrimmedPairBeforeTheAttributes) {
    struct Case {
        const char* header;
        CookieMap expected;
    };
    const Case cases[] = {
        {"JSESSIONID=abc; Path=/; Secure; HttpOnly", {{"JSESSIONID", "abc"}}},
        {"  name  =  spaced value  ; Max-Age=0", {{"name", "spaced value"}}},
        {"token=a=b=c", {{"token", "a=b=c"}}},  // the first "=" splits
        {"gone=; Expires=Thu, 01 Jan 1970 00:00:00 GMT", {{"gone", ""}}},
        {"no-equals-sign; Path=/", {}},
        {"Path=/x", {{"Path", "/x"}}},  // a pair is a pair, whatever its name
        {"=nameless", {}},
        {"", {}},
    };
    // Each case starts with an empty map, so an ignored header must leave it empty; the header
    // text is printed on failure to identify the case.
    for (const auto& c : cases) {
        CookieMap cookies;
        merge_set_cookie(cookies, c.header);
        EXPECT_EQ(cookies, c.expected) << c.header;
    }
}

TEST(MergeSetCookie, LaterValueWinsAndNothingIsEverRemoved) {
    CookieMap cookies{{"keep", "1"}, {"JSESSIONID", "old"}};
    // The two values for one name show that the order of the list decides, and "bogus" shows that
    // a malformed entry does not disturb the others.
    merge_set_cookies(cookies, {"JSESSIONID=first", "JSESSIONID=second; Path=/", "bogus"});
    merge_set_cookie(cookies, "keep=; Max-Age=0");
    EXPECT_EQ(cookies, (CookieMap{{"JSESSIONID", "second"}, {"keep", ""}}));
}

TEST(CookieHeader, JoinsPairsAndListsNames) {
    EXPECT_EQ(cookie_header({}), "");
    EXPECT_EQ(cookie_names_list({}), "[]");
    // Inserted as b, a, c so that the expected text proves sorting by name.
    const CookieMap cookies{{"b", "2"}, {"a", "1"}, {"c", ""}};
    EXPECT_EQ(cookie_header(cookies), "a=1; b=2; c=");
    EXPECT_EQ(cookie_names_list(cookies), R"(["a", "b", "c"])");
}

}  // namespace
}  // namespace velquor::dxtrade

/*
 * Tests the parts of the login that need no network: token extraction, the request body, judging
 * an answer and trimming the base address. Each function takes text and returns a value, so the
 * cases are plain input and expected output with no HTTP client involved.
 */
#include "dxtrade/auth.hpp"

#include <gtest/gtest.h>

#include "model/json.hpp"

namespace velquor::dxtrade {
namespace {

TEST(ExtractCsrfToken, FollowsTheMarkerThenTheContentAttribute) {
    struct Case {
        const char* page;
        const char* token;
    };
    const Case cases[] = {
        {R"(<meta name="csrf" content="abc-123">)", "abc-123"},
        {R"(<head><meta name="csrf" id="x" content="t"><meta content="later">)", "t"},
        // The content attribute is searched from the marker on, not before it.
        {R"(<meta content="before" name="csrf"><meta content="after">)", "after"},
        {R"(<meta name="csrf" content="first"><meta name="csrf" content="second">)", "first"},
        {R"(<meta name="csrf" content="">)", ""},
        {R"(<meta name="csrf">)", ""},                       // no content attribute
        {R"(<meta name="csrf" content="unterminated)", ""},  // no closing quote
        {R"(<meta name="CSRF" content="x">)", ""},           // case-sensitive
        {R"(<meta name='csrf' content='x'>)", ""},           // exact quotes only
        {"", ""},
    };
    for (const auto& c : cases) {
        // The page is printed on failure because all cases share this one check.
        EXPECT_EQ(extract_csrf_token(c.page), c.token) << c.page;
    }
}

TEST(LoginBody, MembersInNameOrderWithEscapedValues) {
    // The quote and the backslash in the password must each gain a backslash, or the body would no
    // longer be valid JSON.
    EXPECT_EQ(login_body("trader", "pa\"ss\\"), R"({"password":"pa\"ss\\","username":"trader"})");
    // Parsing the body again shows that a line break in a name survives the round trip, whichever
    // escape the writer picks.
    const auto parsed = parse_json(login_body("u\n", "p"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["username"], "u\n");
}

TEST(ReadLoginAnswer, OnlyTheBooleanTrueSucceeds) {
    EXPECT_TRUE(read_login_answer(R"({"loginInfoTO":{"successful":true}})").has_value());
    // Here the value is the string "true", which differs from the accepted answer only by its
    // quotes.
    const auto refused = read_login_answer(R"({"loginInfoTO":{"successful":"true"}})");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, CoreError::Kind::Login);
    EXPECT_EQ(refused.error().message, R"(Login failed: {"loginInfoTO":{"successful":"true"}})");
    // A hostile answer nested far beyond any real one is a parse failure, not a crash.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // The brackets balance, so the failure comes from the nesting depth and not from broken
    // syntax.
    const auto nested = read_login_answer(deep);
    ASSERT_FALSE(nested.has_value());
    EXPECT_TRUE(nested.error().message.starts_with("Failed to parse login response: "))
        << nested.error().message;
}

TEST(TrimBaseUrl, RemovesEveryTrailingSlash) {
    EXPECT_EQ(trim_base_url("https://h.example///"), "https://h.example");
    EXPECT_EQ(trim_base_url("https://h.example/app"), "https://h.example/app");
    // An input made only of slashes is trimmed to nothing, which must end the loop cleanly.
    EXPECT_EQ(trim_base_url("/"), "");
}

}  // namespace
}  // namespace velquor::dxtrade

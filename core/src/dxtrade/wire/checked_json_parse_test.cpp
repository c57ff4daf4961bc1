// The checked JSON parse that every frame piece goes through: the same values and the same
// error texts as a plain nlohmann parse, and a refusal of any key given twice in one object.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/json.hpp"

namespace velquor {
namespace {

// What a plain parse gives: the value, or the library's own error text.
JsonResult<Json> plain_parse(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        return std::unexpected(JsonError{e.what()});
    }
}

TEST(CheckedJsonParse, AgreesWithThePlainParseOnValuesAndErrors) {
    const std::vector<std::string> texts = {
        "null",
        " true ",
        "false",
        "0",
        "-12",
        "18446744073709551615",
        "1.5",
        "2E2",
        "-0.0",
        R"("text \u00e9 \"q\"")",
        "[]",
        "{}",
        "\n[1, [2, [3, {}]], {\"a\": [null]}]\t",
        R"({"type":"QUOTE","accountId":null,"body":[{"symbol":"AAPL","bid":1.5,"date":7}]})",
        R"({"b":{"x":1,"y":[{"x":2}]},"a":[[],[{}]],"c":"é"})",
        // errors: syntax, trailing text, empty input, unfinished values, number overflow
        "",
        " ",
        "{",
        "[1,",
        R"({"a":})",
        R"({"a" 1})",
        "[1 2]",
        R"({"type":"QUOTE"} x)",
        "12345678-1234",
        "nul",
        R"("unterminated)",
        "1e400",
        "[1]]",
        "\xff",
        R"({"a":1,})",
    };
    for (const std::string& text : texts) {
        const JsonResult<Json> checked = parse_json(text);
        const JsonResult<Json> plain = plain_parse(text);
        ASSERT_EQ(checked.has_value(), plain.has_value()) << text;
        if (plain) {
            EXPECT_EQ(*checked, *plain) << text;
            EXPECT_EQ(checked->dump(), plain->dump()) << text;  // same kinds of numbers, too
        } else {
            EXPECT_EQ(checked.error().message, plain.error().message) << text;
        }
    }
}

TEST(CheckedJsonParse, RefusesTheFirstKeyGivenTwiceAtAnyDepth) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"a":1,"a":1})", "duplicate field `a`"},
        {R"({"a":{"k":1,"b":2,"k":[]}})", "duplicate field `k`"},
        {R"([{"x":1},{"x":2},[{"y":1,"y":2}]])", "duplicate field `y`"},
        {R"({"p":{"q":1,"q":2},"r":3,"r":4})", "duplicate field `q`"},
        {R"({"a":{},"a":{"b":1,"b":2}})", "duplicate field `a`"},
    };
    for (const auto& [text, error] : cases) {
        const JsonResult<Json> checked = parse_json(text);
        ASSERT_FALSE(checked.has_value()) << text;
        EXPECT_EQ(checked.error().message, error) << text;
    }
    // The same key in sibling objects is no duplicate.
    EXPECT_TRUE(parse_json(R"([{"x":1},{"x":2}])").has_value());
}

TEST(CheckedJsonParse, SyntaxErrorAfterADuplicateStillWins) {
    const std::string text = R"({"a":1,"a":2,)";
    const JsonResult<Json> checked = parse_json(text);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message, plain_parse(text).error().message);
}

// Copying and printing a value recurse once per level, so a value nested a hundred thousand
// deep would overflow a thread's stack: the read fails instead.
TEST(CheckedJsonParse, NestingDeeperThanTheLimitFailsTheRead) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)).has_value());
    for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{100000}}) {
        const auto parsed = parse_json(nested(depth));
        ASSERT_FALSE(parsed.has_value()) << depth;
        EXPECT_EQ(parsed.error().message, "JSON nested deeper than 256 levels");
    }
    const std::string members = "{\"a\":" + std::string(kMaxJsonDepth, '[') +
                                std::string(kMaxJsonDepth, ']') + "}";
    EXPECT_FALSE(parse_json(members).has_value()) << "the object counts as a level";
}

}  // namespace
}  // namespace velquor

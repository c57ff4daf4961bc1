/*
 * Checks the subscription bodies character by character and the search parser on good, incomplete
 * and malformed answers. The body cases compare whole strings, so spacing and member order count.
 * The parser cases separate what may be missing, which gives an empty list, from what has the
 * wrong shape, which gives an error.
 */
#include "dxtrade/market_data_request.hpp"

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

// Covers an empty list on either side, since the member must then still appear as [].
TEST(SubscriptionBodies, CompactWithMembersInNameOrder) {
    EXPECT_EQ(instruments_body({"AAPL"}), R"({"instruments":["AAPL"]})");
    EXPECT_EQ(quotes_body({"AAPL", "MSFT"}),
              R"({"symbolsToAdd":["AAPL","MSFT"],"symbolsToRemove":[]})");
    EXPECT_EQ(time_and_sale_body({"A"}, {"B", "C"}),
              R"({"symbolsToAdd":["A"],"symbolsToRemove":["B","C"]})");
    EXPECT_EQ(depth_body({"A", "B"}, {}),
              R"({"symbolsToAdd":[{"modelFilter":"ORDER","symbol":"A"},)"
              R"({"modelFilter":"COMPOSITE_REGIONAL","symbol":"A"},)"
              R"({"modelFilter":"ORDER","symbol":"B"},)"
              R"({"modelFilter":"COMPOSITE_REGIONAL","symbol":"B"}],"symbolsToRemove":[]})");
    EXPECT_EQ(depth_body({}, {"Z"}),
              R"({"symbolsToAdd":[],"symbolsToRemove":[{"modelFilter":"ORDER","symbol":"Z"},)"
              R"({"modelFilter":"COMPOSITE_REGIONAL","symbol":"Z"}]})");
}

// The first suggestion also carries an unknown member, which must be ignored rather than fail the
// answer.
TEST(ParseSuggestions, ReadsEveryMemberAndTheIdInAnyForm) {
    const auto matches = parse_suggestions(R"({"root":{"suggests":[
        {"id":123,"name":"AAPL","description":"Apple Inc.","type":"STOCK","exchange":"NASDAQ",
         "tickSize":0.01,"unknown":[1,2]},
        {"id":"ABC"},
        {"id":null},
        {"id":1.5},
        {"id":{"k":true}},
        {"name":"no id"}
    ]}})");
    ASSERT_TRUE(matches.has_value()) << matches.error();
    // Stops the test on a wrong count, since the indexing below would otherwise run past the end.
    ASSERT_EQ(matches->size(), 6u);
    const SymbolMatch first{"123", "AAPL", "Apple Inc.", "STOCK", "NASDAQ", 0.01};
    EXPECT_EQ((*matches)[0], first);
    EXPECT_EQ((*matches)[1].id, "ABC");
    EXPECT_EQ((*matches)[2].id, "");
    EXPECT_EQ((*matches)[3].id, "1.5");
    EXPECT_EQ((*matches)[4].id, R"({"k":true})");
    // A missing id stays unset, unlike the null id above that reads as empty text.
    EXPECT_EQ((*matches)[5].id, std::nullopt);
    EXPECT_EQ((*matches)[5].name, "no id");
}

// No accepted case holds a suggestion, so success here must also mean an empty list.
TEST(ParseSuggestions, MissingPartsAreEmptyWrongShapesFail) {
    struct Case {
        const char* body;
        bool ok;
    };
    const Case cases[] = {
        {"{}", true},
        {R"({"root":{}})", true},
        {R"({"root":{"suggests":[]}})", true},
        {R"({"root":null})", true},
        {R"({"root":{"suggests":"AAPL"}})", false},
        {R"({"root":[]})", false},
        {R"({"root":{"suggests":[{"name":5}]}})", false},
        {R"({"root":{"suggests":[{"tickSize":"0.01"}]}})", false},
        {R"({"root":{"suggests":[]},"root":{}})", false},  // a member given twice
        {R"({"root":{"suggests":[{"name":"a","name":"b"}]}})", false},
        {"<html>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto matches = parse_suggestions(c.body);
        // The body is printed on failure to show which table row broke.
        EXPECT_EQ(matches.has_value(), c.ok) << c.body;
        if (matches) {
            EXPECT_TRUE(matches->empty()) << c.body;
        } else {
            // A failure must carry a message, not just the absence of a value.
            EXPECT_FALSE(matches.error().empty()) << c.body;
        }
    }
}

}  // namespace
}  // namespace velquor::dxtrade

/*
 * Fixes the exact log lines for pre-check answers, both the one with figures and the fallback that
 * shows the body. The first test runs a table of small bodies covering missing, mistyped, nested
 * and repeated members. The second uses a long page of two-byte characters to show that the cut
 * counts characters and not bytes.
 */
#include "dxtrade/pre_check.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

TEST(PreCheckLine, EstimateWhenResultingBpIsANumber) {
    struct Case {
        std::uint16_t status;
        const char* body;
        const char* line;
    };
    // Figures are rounded to the printed places: 98123.456 becomes 98123.46 and -1876.54321
    // becomes -1876.5432. Only resultingBP decides between the two forms; a missing or mistyped
    // effect or flag prints as 0.0000 or false. The status plays no part in the choice, as the 422
    // row shows.
    const Case cases[] = {
        {200,
         R"({"resultingBP":98123.456,"estimatedBPEffect":-1876.54321,)"
         R"("metrics":{"potentialDayTrader":true}})",
         "[order] pre-check (200): resultingBP=98123.46, estimatedBPEffect=-1876.5432, PDT=true"},
        {200, R"({"resultingBP":5})",
         "[order] pre-check (200): resultingBP=5.00, estimatedBPEffect=0.0000, PDT=false"},
        {422, R"({"resultingBP":-1,"estimatedBPEffect":"x","metrics":{"potentialDayTrader":1}})",
         "[order] pre-check (422): resultingBP=-1.00, estimatedBPEffect=0.0000, PDT=false"},
        {200, R"({"resultingBP":"100"})",
         R"([order] pre-check response (200): {"resultingBP":"100"})"},
        {200, R"([1,2])", "[order] pre-check response (200): [1,2]"},
        {204, "", "[order] pre-check response (204): "},
        // Nested members of the same names do not count; the last of a repeated member wins.
        {200,
         R"({"x":{"resultingBP":1},"resultingBP":2,"metrics":{"a":{"potentialDayTrader":true},)"
         R"("potentialDayTrader":[true]},"estimatedBPEffect":-1})",
         "[order] pre-check (200): resultingBP=2.00, estimatedBPEffect=-1.0000, PDT=false"},
        // A container inside "metrics" does not hide the members after it.
        {200,
         R"({"resultingBP":1,"metrics":{"a":{"b":[1,{}]},"c":[],"potentialDayTrader":true}})",
         "[order] pre-check (200): resultingBP=1.00, estimatedBPEffect=0.0000, PDT=true"},
        {200, R"({"resultingBP":1,"resultingBP":"x"})",
         R"([order] pre-check response (200): {"resultingBP":1,"resultingBP":"x"})"},
        {200, R"({"resultingBP":1,"metrics":{"potentialDayTrader":true},"metrics":{}})",
         "[order] pre-check (200): resultingBP=1.00, estimatedBPEffect=0.0000, PDT=false"},
        {200, R"({"metrics":{"potentialDayTrader":true},"resultingBP":3e2})",
         "[order] pre-check (200): resultingBP=300.00, estimatedBPEffect=0.0000, PDT=true"},
        {200, R"({"resultingBP":1} trailing)",
         R"([order] pre-check response (200): {"resultingBP":1} trailing)"},
        {200, R"([{"resultingBP":1}])", R"([order] pre-check response (200): [{"resultingBP":1}])"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pre_check_line(c.status, c.body), c.line) << c.body;
    }
}

TEST(PreCheckLine, OtherAnswersShowTheirFirst500Characters) {
    std::string page = "<html>";
    // The page starts at 6 bytes and grows by 2, so it ends at exactly 2000 bytes and 1003
    // characters, well over the limit.
    while (page.size() < 2000) {
        page += "\xc3\xa9";  // two bytes, one character
    }
    const std::string line = pre_check_line(500, page);
    const std::string prefix = "[order] pre-check response (500): ";
    // The prefix has to be there before it is cut off below, or the comparison would be made on
    // the wrong part of the line.
    ASSERT_TRUE(line.starts_with(prefix));
    const std::string shown = line.substr(prefix.size());
    // 500 characters are the 6 of "<html>" plus 494 two-byte ones, 994 bytes in all. A cut at 500
    // bytes would give a shorter text and fail.
    EXPECT_EQ(shown, page.substr(0, 6 + 2 * 494));
}

}  // namespace
}  // namespace velquor::dxtrade

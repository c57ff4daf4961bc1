/*
 * Checks the JSON and debug texts of doubles against a table of expected strings, and the words
 * used for values that are not finite.
 */
#include "model/number_text.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velquor {
namespace {

struct NumberCase {
    double value;
    const char* json;
    const char* debug;
};

TEST(NumberText, ShortestRoundTripForms) {
    // The rows sit on both sides of the form limits: 1e15 is still fixed and 1e16 is not, while
    // 0.00001 is the one row where the two texts differ.
    const NumberCase cases[] = {
        {100.0, "100.0", "100.0"},
        {0.1, "0.1", "0.1"},
        {187.25, "187.25", "187.25"},
        {-60.0, "-60.0", "-60.0"},
        {0.0, "0.0", "0.0"},
        {10.049999999999999, "10.049999999999999", "10.049999999999999"},
        {1e15, "1000000000000000.0", "1000000000000000.0"},
        {1e16, "1e16", "1e16"},
        {1e21, "1e21", "1e21"},
        {0.0001, "0.0001", "0.0001"},
        {0.00001, "0.00001", "1e-5"},
        {1.5e-7, "1.5e-7", "1.5e-7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_number_text(c.value), c.json) << c.value;
        EXPECT_EQ(debug_number_text(c.value), c.debug) << c.value;
        // Exact comparison is right here, since the text must read back to the same double.
        EXPECT_EQ(std::stod(json_number_text(c.value)), c.value);
    }
}

TEST(NumberText, NonFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(json_number_text(nan), "null");
    EXPECT_EQ(json_number_text(inf), "null");
    EXPECT_EQ(debug_number_text(nan), "NaN");
    EXPECT_EQ(debug_number_text(-inf), "-inf");
}

}  // namespace
}  // namespace velquor

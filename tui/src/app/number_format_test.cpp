/*
 * Pins the rounding, sign and placeholder of the screen formats, and the edges of the conversion
 * to a 64-bit integer.
 */
#include "app/number_format.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velquor::app {
namespace {

TEST(NumberFormat, ScreenFormats) {
    EXPECT_EQ(format_price(1234.5), "1234.50");
    EXPECT_EQ(format_price(-12.3), "-12.30");
    EXPECT_EQ(format_quantity(100), "100.0");
    EXPECT_EQ(format_quantity(-50), "-50.0");
    EXPECT_EQ(format_signed_price(12), "+12.00");
    // Zero takes the plus sign, as the sign test includes it.
    EXPECT_EQ(format_signed_price(0), "+0.00");
    EXPECT_EQ(format_signed_price(-3.4), "-3.40");
    EXPECT_EQ(format_optional_price(std::nullopt), "--");
    EXPECT_EQ(format_optional_price(2.005), "2.00");  // the double below 2.005 rounds down
}

TEST(NumberFormat, WholeQuantityTruncatesAndSaturates) {
    EXPECT_EQ(whole_quantity(2.7), 2);
    // Truncation goes toward zero; rounding down would give -3 here.
    EXPECT_EQ(whole_quantity(-2.7), -2);
    EXPECT_EQ(whole_quantity(std::nan("")), 0);
    // Far outside the 64-bit range, where a plain cast would be undefined.
    EXPECT_EQ(whole_quantity(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(whole_quantity(-1e300), std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace velquor::app

/*
 * Pins the text produced by both `utc_time_text` overloads, from a table of millisecond values and
 * from one clock reading.
 */
#include "dxtrade/wire/utc_time.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

struct UtcCase {
    std::int64_t millis;
    std::optional<std::string> text;
};

TEST(UtcTimeText, WritesMillisecondsAsUtcSecondsWithinFourDigitYears) {
    // Each year limit is tested with its last accepted value and the one a millisecond beyond. 999
    // and -1 show that milliseconds are floored, not rounded or cut toward zero.
    const UtcCase cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {999, "1970-01-01T00:00:00Z"},
        {1'741'359'903'007, "2025-03-07T15:05:03Z"},
        {951'782'400'000, "2000-02-29T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-62'167'219'200'000, "0000-01-01T00:00:00Z"},
        {-62'167'219'200'001, std::nullopt},
        {253'402'300'799'999, "9999-12-31T23:59:59Z"},
        {253'402'300'800'000, std::nullopt},
        {INT64_MAX, std::nullopt},
        {INT64_MIN, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc_time_text(c.millis), c.text) << c.millis;
    }
}

TEST(UtcTimeText, ClockReadingUsesTheSamePattern) {
    // 59,999 ms on top of 23:59 is 59.999 s, so rounding up would wrongly give the first second of
    // 2025.
    const auto when = std::chrono::sys_days{std::chrono::year{2024} / 12 / 31} +
                      std::chrono::hours{23} + std::chrono::minutes{59} +
                      std::chrono::milliseconds{59'999};
    EXPECT_EQ(utc_time_text(std::chrono::system_clock::time_point{when}), "2024-12-31T23:59:59Z");
}

}  // namespace
}  // namespace velquor::dxtrade

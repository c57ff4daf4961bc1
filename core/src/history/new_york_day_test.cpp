/*
 * Pins down which time texts are accepted, which instant each one names, and where one New York
 * day ends and the next begins. Expected instants are built in UTC from calendar parts,
 * independently of the parser. The day and midnight tests use dates on both sides of the daylight
 * saving changes, where a fixed offset from UTC would give wrong answers.
 */
#include "history/new_york_day.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

using namespace std::chrono;

// Omitted parts are zero, so a case states only the precision it needs.
sys_time<milliseconds> utc(year_month_day day, hours h, minutes m = {}, seconds s = {},
                           milliseconds ms = {}) {
    return sys_days{day} + h + m + s + ms;
}

// The offset cases cross a date line on purpose: 01:00 at +02:00 is 23:00 UTC the day before, and
// 20:00 at -0500 is 01:00 UTC the day after.
TEST(NewYorkDay, ReadsTheTimeTextsOrdersCarry) {
    const struct {
        const char* text;
        sys_time<milliseconds> expected;
    } cases[] = {
        {"1709519400000", utc(2024y / March / 4, 2h, 30min)},
        {"1000000000", utc(1970y / January / 12, 13h, 46min, 40s)},
        {"2024-03-04T14:30:05.456Z", utc(2024y / March / 4, 14h, 30min, 5s, 456ms)},
        {"2024-03-04T14:30:05Z", utc(2024y / March / 4, 14h, 30min, 5s)},
        {"2024-03-04 14:30:05", utc(2024y / March / 4, 14h, 30min, 5s)},
        {"2024-03-04T14:30:05.4", utc(2024y / March / 4, 14h, 30min, 5s, 400ms)},
        {"2024-03-04T14:30:05.123456789Z", utc(2024y / March / 4, 14h, 30min, 5s, 123ms)},
        {"2024-03-04T01:00:00+02:00", utc(2024y / March / 3, 23h)},
        {"2024-03-03T20:00:00-0500", utc(2024y / March / 4, 1h)},
        {"2024-03-03T20:00:00-05", utc(2024y / March / 4, 1h)},
        {"2024-02-29T00:00:00Z", utc(2024y / February / 29, 0h)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_order_time(c.text), c.expected);
    }
}

// Each text breaks one rule or more: 8 digits are too few for epoch milliseconds and 15 too many,
// 2023 has no 29 February, hour 24 is out of range, and "+2:00" lacks a digit.
TEST(NewYorkDay, OtherTextsNameNoTime) {
    for (const char* text :
         {"", "t1", "12:00", "20240304", "-1709519400000", "0", "123456789012345", "2024-03-04",
          "2024-03-04T14:30", "2023-02-29T00:00:00Z", "2024-03-04T24:00:00Z",
          "2024-03-04T14:30:05.Z", "2024-03-04T14:30:05 UTC", "2024-03-04T14:30:05+2:00",
          "2024-03-04T14:30:05+24:00", "2024-03-04x14:30:05Z", "2024-3-4T14:30:05Z"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_order_time(text), std::nullopt);
        EXPECT_EQ(new_york_day_of(text), std::nullopt);
    }
}

// The cases come mostly in pairs just before and at midnight, which is 05:00 UTC in winter and
// 04:00 UTC in summer. The epoch case is 02:30 UTC on 4 March, still 21:30 on 3 March in New York.
TEST(NewYorkDay, DayTurnsAtNewYorkMidnight) {
    const struct {
        const char* text;
        const char* day;
    } cases[] = {
        {"2024-03-04T04:59:59.999Z", "2024-03-03"},  // EST, UTC-5
        {"2024-03-04T05:00:00Z", "2024-03-04"},
        {"2024-07-01T03:59:59Z", "2024-06-30"},  // EDT, UTC-4
        {"2024-07-01T04:00:00Z", "2024-07-01"},
        // The night clocks go forward (10 March 2024) and back (3 November 2024).
        {"2024-03-10T04:59:59Z", "2024-03-09"},
        {"2024-03-10T05:00:00Z", "2024-03-10"},
        {"2024-03-11T03:59:59Z", "2024-03-10"},
        {"2024-11-03T03:59:59Z", "2024-11-02"},
        {"2024-11-03T04:00:00Z", "2024-11-03"},
        {"2024-11-04T04:59:59Z", "2024-11-03"},
        {"1709519400000", "2024-03-03"},
        {"2024-03-04T23:30:00-05:00", "2024-03-04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(new_york_day_of(c.text), c.day);
    }
    // The same boundary for a time point instead of a text: 03:00 UTC is 22:00 the evening before,
    // and 05:00 UTC is midnight exactly.
    EXPECT_EQ(new_york_day(sys_days{2025y / January / 15} + 3h), "2025-01-14");
    EXPECT_EQ(new_york_day(sys_days{2025y / January / 15} + 5h), "2025-01-15");
}

// On 10 March 2024 the time given is already in summer time, yet the day began at 05:00 UTC under
// the winter offset; on 3 November it is the reverse, with a start at 04:00 UTC.
TEST(NewYorkDay, MidnightStartsTheDayThatHoldsTheTime) {
    const struct {
        sys_time<milliseconds> at;
        sys_time<milliseconds> midnight;
    } cases[] = {
        {utc(2025y / January / 15, 15h), utc(2025y / January / 15, 5h)},
        {utc(2025y / January / 15, 5h), utc(2025y / January / 15, 5h)},
        {utc(2025y / January / 15, 4h, 59min), utc(2025y / January / 14, 5h)},
        {utc(2025y / July / 1, 2h), utc(2025y / June / 30, 4h)},
        // A 23-hour day and a 25-hour day start at their own midnights.
        {utc(2024y / March / 10, 20h), utc(2024y / March / 10, 5h)},
        {utc(2024y / November / 3, 20h), utc(2024y / November / 3, 4h)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(new_york_midnight(c.at), c.midnight);
        // Every instant of a day lies at or after its midnight and before the next day's.
        const auto day = new_york_day(c.at);
        EXPECT_EQ(new_york_day(*new_york_midnight(c.at)), day);
        // One millisecond before the midnight must fall on another day, which shows that the
        // midnight is the first instant of its day and not merely one inside it.
        EXPECT_NE(new_york_day(*new_york_midnight(c.at) - 1ms), day);
    }
}

}  // namespace
}  // namespace velquor

/*
 * Writes moments as UTC text in whole seconds, with both public overloads sharing one formatter so
 * that their patterns cannot drift apart.
 */
#include "dxtrade/wire/utc_time.hpp"

#include <fmt/format.h>

namespace velquor::dxtrade {
namespace {

// 0000-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z.
constexpr std::int64_t kEarliestMillis = -62'167'219'200'000;
constexpr std::int64_t kLatestMillis = 253'402'300'799'999;

std::string format_utc(std::chrono::sys_time<std::chrono::milliseconds> when) {
    using namespace std::chrono;
    // Flooring matters before 1970: -1 ms gives the day 1969-12-31 and a remainder of 86,399,999
    // ms, hence 23:59:59. Truncating toward zero would give 1970-01-01 with a negative time.
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(when - day)};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

}  // namespace

std::optional<std::string> utc_time_text(std::int64_t millis) {
    // Both limits are themselves accepted; the check keeps the year at four digits.
    if (millis < kEarliestMillis || millis > kLatestMillis) {
        return std::nullopt;
    }
    return format_utc(
        std::chrono::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds{millis}});
}

std::string utc_time_text(std::chrono::system_clock::time_point when) {
    return format_utc(std::chrono::floor<std::chrono::milliseconds>(when));
}

}  // namespace velquor::dxtrade

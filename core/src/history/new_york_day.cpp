/*
 * Converts between instants, order time texts and calendar days in New York. A text is first
 * parsed to a UTC instant in milliseconds, then shifted to New York local time and cut down to its
 * day. Parsing is strict: each helper returns nothing for a malformed part, and that ends the
 * whole parse. The day and midnight functions share one cached zone pointer, which is null when
 * the zone cannot be loaded.
 */
#include "history/new_york_day.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>

#include <date/tz.h>
#include <fmt/format.h>

namespace velquor {
namespace {

using Millis = std::chrono::sys_time<std::chrono::milliseconds>;

// Loaded once: reading the zone database costs far more than a conversion.
const date::time_zone* new_york_zone() {
    // A failed lookup is cached as null too, so it is not tried again while the program runs.
    static const date::time_zone* const zone = []() -> const date::time_zone* {
        try {
            return date::locate_zone("America/New_York");
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return zone;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<int> number(std::string_view text) {
    int value = 0;
    // The digit check comes first because from_chars alone would accept "-5" and would read "12x"
    // as 12. A value too large for int fails in from_chars.
    if (!all_digits(text) ||
        std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

// Ten to fourteen digits: 12 January 1970 to beyond the year 5000. Shorter digit runs are more
// likely some other text (a date written "20240304") than an instant of 1970.
std::optional<Millis> epoch_millis(std::string_view text) {
    std::int64_t value = 0;
    // At most 14 digits always fit in 64 bits. The value counts milliseconds, so 1000000000 is
    // 1,000,000 seconds, or 12 January 1970, 13:46:40 UTC.
    if (!all_digits(text) || text.size() < 10 || text.size() > 14 ||
        std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
        return std::nullopt;
    }
    return Millis{std::chrono::milliseconds{value}};
}

// "Z", "+HH:MM", "+HHMM", "+HH" or nothing: the offset east of UTC.
std::optional<std::chrono::minutes> utc_offset(std::string_view zone) {
    if (zone.empty() || zone == "Z" || zone == "z") {
        return std::chrono::minutes{0};
    }
    if (zone.front() != '+' && zone.front() != '-') {
        return std::nullopt;
    }
    const int sign = zone.front() == '-' ? -1 : 1;
    zone.remove_prefix(1);
    std::optional<int> hours;
    // Starts at zero for the "+HH" form, while the hours start empty so that a zone of any other
    // length is refused below.
    std::optional<int> minutes = 0;
    if (zone.size() == 2) {
        hours = number(zone);
    } else if (zone.size() == 4) {
        hours = number(zone.substr(0, 2));
        minutes = number(zone.substr(2, 2));
    } else if (zone.size() == 5 && zone[2] == ':') {
        hours = number(zone.substr(0, 2));
        minutes = number(zone.substr(3, 2));
    }
    if (!hours || !minutes || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    return std::chrono::minutes{sign * (*hours * 60 + *minutes)};
}

std::optional<Millis> iso_time(std::string_view text) {
    // The length is tested first, which makes the fixed positions below safe to index: 19
    // characters reach exactly to the end of the seconds.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    const auto year = number(text.substr(0, 4));
    const auto month = number(text.substr(5, 2));
    const auto day = number(text.substr(8, 2));
    const auto hour = number(text.substr(11, 2));
    const auto minute = number(text.substr(14, 2));
    const auto second = number(text.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{*year},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // Refuses days the calendar lacks, such as 29 February 2023, which fit the digit pattern.
    if (!date.ok()) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(19);
    std::chrono::milliseconds fraction{0};
    if (rest.starts_with('.')) {
        // With digits up to the end of the text the search returns npos, so it is capped at the
        // length. An end of 1 means a dot with no digit after it.
        const std::size_t end = std::min(rest.find_first_not_of("0123456789", 1), rest.size());
        if (end == 1) {
            return std::nullopt;
        }
        // Keeps three digits and pads on the right: ".4" becomes "400", or 400 ms, and
        // ".123456789" becomes 123 ms, cut off rather than rounded.
        std::string millis(rest.substr(1, std::min<std::size_t>(end - 1, 3)));
        millis.resize(3, '0');
        fraction = std::chrono::milliseconds{number(millis).value_or(0)};
        rest.remove_prefix(end);
    }
    // Whatever follows the seconds and fraction must be a complete offset, so trailing text such
    // as " UTC" fails the parse.
    const auto offset = utc_offset(rest);
    if (!offset) {
        return std::nullopt;
    }
    // An offset east of UTC is subtracted: 20:00 on 3 March at -0500 is 01:00 UTC on 4 March.
    return Millis{std::chrono::sys_days{date}} + std::chrono::hours{*hour} +
           std::chrono::minutes{*minute} + std::chrono::seconds{*second} + fraction - *offset;
}

std::optional<std::string> day_text(Millis instant) {
    const date::time_zone* zone = new_york_zone();
    if (zone == nullptr) {
        return std::nullopt;
    }
    // The shift to local time must come before the floor; flooring the UTC instant would give the
    // UTC day.
    const date::year_month_day day{date::floor<date::days>(zone->to_local(instant))};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                       static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

}  // namespace

std::optional<Millis> new_york_midnight(std::chrono::system_clock::time_point t) {
    const date::time_zone* zone = new_york_zone();
    if (zone == nullptr) {
        return std::nullopt;
    }
    try {
        // Converts the local midnight back with the offset in force at that midnight, not at `t`,
        // which matters on days when the clocks change.
        const auto midnight = date::floor<date::days>(zone->to_local(t));
        // Throws when midnight is skipped or doubled.
        return std::chrono::time_point_cast<std::chrono::milliseconds>(zone->to_sys(midnight));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> new_york_day(std::chrono::system_clock::time_point t) {
    // Rounds down rather than towards zero, so an instant before 1970 cannot slip into the next
    // millisecond and perhaps the next day.
    return day_text(std::chrono::floor<std::chrono::milliseconds>(t));
}

std::optional<Millis> parse_order_time(std::string_view text) {
    // The two forms cannot be confused: epoch text is digits only, and ISO text needs its
    // separators.
    if (auto millis = epoch_millis(text)) {
        return millis;
    }
    return iso_time(text);
}

std::optional<std::string> new_york_day_of(std::string_view time_text) {
    const auto instant = parse_order_time(time_text);
    return instant ? day_text(*instant) : std::nullopt;
}

}  // namespace velquor

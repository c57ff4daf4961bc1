#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// The trading day of the orders table and of the journal tool: the calendar day in
// America/New_York (daylight saving observed), whatever the local zone of the machine.

/// Midnight in New York that starts the day holding `t`; nothing when the time-zone database
/// lacks America/New_York or that midnight is skipped or doubled there.
std::optional<std::chrono::sys_time<std::chrono::milliseconds>> new_york_midnight(
    std::chrono::system_clock::time_point t);

/// The New York day holding `t`, written "YYYY-MM-DD"; nothing when the time-zone database
/// lacks America/New_York.
std::optional<std::string> new_york_day(std::chrono::system_clock::time_point t);

/// The instant an order time text names: Unix epoch milliseconds in 10 to 14 decimal digits
/// (as DXtrade sends them), or ISO 8601 "YYYY-MM-DDTHH:MM:SS" (or a space for the T) with
/// optional fractional seconds and an optional "Z" or "±HH:MM" / "±HHMM" / "±HH" offset, UTC
/// without one. Nothing for any other text.
std::optional<std::chrono::sys_time<std::chrono::milliseconds>> parse_order_time(
    std::string_view text);

/// The New York day of an order time text (see `parse_order_time`); nothing when the text
/// names no instant.
std::optional<std::string> new_york_day_of(std::string_view time_text);

}  // namespace velquor

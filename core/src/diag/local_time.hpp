#pragma once

#include <ctime>

namespace velquor {

/// Calendar fields of `t` in the operating system's local time zone (daylight saving
/// included). Thread-safe. One implementation file per platform.
std::tm local_calendar_time(std::time_t t);

}  // namespace velquor

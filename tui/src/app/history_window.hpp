#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

namespace velquor::app {

/// (from, to) in Unix epoch milliseconds for the day's order history: `to` is `now`, `from`
/// is today's midnight in America/New_York (daylight saving observed), or `to` minus 18
/// hours when that midnight cannot be resolved in the zone.
std::pair<std::int64_t, std::int64_t> history_window(std::chrono::system_clock::time_point now);

}  // namespace velquor::app

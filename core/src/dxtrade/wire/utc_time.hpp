#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velquor::dxtrade {

/// Milliseconds since 1970-01-01 UTC written as "%Y-%m-%dT%H:%M:%SZ" in UTC, the milliseconds
/// dropped (a moment before 1970 rounds toward the past). Nothing when the moment lies outside
/// the four-digit years 0000 to 9999.
std::optional<std::string> utc_time_text(std::int64_t millis);

/// A clock reading in the same pattern.
std::string utc_time_text(std::chrono::system_clock::time_point when);

}  // namespace velquor::dxtrade

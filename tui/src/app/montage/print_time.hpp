#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velquor::app {

/// The local wall-clock time of a print stamped `ms` milliseconds after 1970-01-01 UTC, as
/// "HH:MM:SS" (the process's time zone, `TZ` honoured); "--:--:--" when there is no stamp.
std::string print_time_text(const std::optional<std::int64_t>& ms);

}  // namespace velquor::app

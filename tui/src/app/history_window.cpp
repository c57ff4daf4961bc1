#include "app/history_window.hpp"

#include <exception>

#include <date/tz.h>

namespace velquor::app {

std::pair<std::int64_t, std::int64_t> history_window(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::int64_t to = duration_cast<milliseconds>(now.time_since_epoch()).count();
    try {
        const date::time_zone* zone = date::locate_zone("America/New_York");
        const auto local_now = zone->to_local(now);
        const auto midnight = date::floor<date::days>(local_now);
        const auto from = zone->to_sys(midnight);  // throws when midnight is skipped or doubled
        return {duration_cast<milliseconds>(from.time_since_epoch()).count(), to};
    } catch (const std::exception&) {
        return {to - duration_cast<milliseconds>(hours{18}).count(), to};
    }
}

}  // namespace velquor::app

/*
 * Pairs the given instant with the start of its New York day, or with a fixed distance back.
 */
#include "app/history_window.hpp"

#include "history/new_york_day.hpp"

namespace velquor::app {

std::pair<std::int64_t, std::int64_t> history_window(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::int64_t to = duration_cast<milliseconds>(now.time_since_epoch()).count();
    if (const auto from = new_york_midnight(now)) {
        // The count is used without a cast, so new_york_midnight has to return a time point in
        // milliseconds.
        return {from->time_since_epoch().count(), to};
    }
    return {to - duration_cast<milliseconds>(hours{18}).count(), to};
}

}  // namespace velquor::app

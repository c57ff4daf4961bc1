/*
 * Uses `localtime_r`, which fills the caller's struct instead of shared static storage.
 */
#include "diag/local_time.hpp"

namespace velquor {

std::tm local_calendar_time(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace velquor

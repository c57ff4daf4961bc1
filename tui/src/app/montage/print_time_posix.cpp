#include "app/montage/print_time.hpp"

#include <ctime>

#include <fmt/format.h>

namespace velquor::app {

std::string print_time_text(const std::optional<std::int64_t>& ms) {
    if (!ms) {
        return "--:--:--";
    }
    // Floor division: a stamp before 1970 still names the second it falls in.
    const std::int64_t seconds = *ms >= 0 ? *ms / 1000 : -((-*ms + 999) / 1000);
    const auto stamp = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&stamp, &local) == nullptr) {
        return "--:--:--";
    }
    return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace velquor::app

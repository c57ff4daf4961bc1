/*
 * Formats an optional size, testing first for magnitude and then for a fraction.
 */
#include "app/montage/size_text.hpp"

#include <cmath>

#include <fmt/format.h>

namespace velquor::app {

std::string size_text(const std::optional<double>& size) {
    // Infinities and NaN read as absent, so they never reach the number formats.
    if (!size || !std::isfinite(*size)) {
        return "--";
    }
    const double value = *size;
    if (std::fabs(value) >= 1e6) {
        return fmt::format("{:.2f}M", value / 1e6);
    }
    if (value == std::trunc(value)) {
        return fmt::format("{:.0f}", value);
    }
    return fmt::format("{:.1f}", value);
}

}  // namespace velquor::app

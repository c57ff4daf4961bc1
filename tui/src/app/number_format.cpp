/*
 * Turns prices and quantities into screen text, and doubles into whole quantities.
 */
#include "app/number_format.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace velquor::app {

std::string format_price(double value) { return fmt::format("{:.2f}", value); }

std::string format_quantity(double value) { return fmt::format("{:.1f}", value); }

std::string format_signed_price(double value) {
    std::string text = format_price(value);
    // Negative values already carry their minus sign from `format_price`.
    if (value >= 0) {
        text.insert(text.begin(), '+');
    }
    return text;
}

std::string format_optional_price(const std::optional<double>& value) {
    return value ? format_price(*value) : "--";
}

std::int64_t whole_quantity(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // This literal rounds to 2^63 as a double, one above the largest int64, so equality must
    // saturate too; casting it would be undefined.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace velquor::app

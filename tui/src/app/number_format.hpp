#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velquor::app {

/// Two decimals, no thousands separator: 1234.50.
std::string format_price(double value);

/// One decimal: 100.0.
std::string format_quantity(double value);

/// "+" before zero and positive prices: +12.00, -3.40.
std::string format_signed_price(double value);

/// The price, or "--" when absent.
std::string format_optional_price(const std::optional<double>& value);

/// Truncated toward zero; NaN gives 0 and values beyond the 64-bit range saturate.
std::int64_t whole_quantity(double value);

}  // namespace velquor::app

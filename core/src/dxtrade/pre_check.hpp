#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velquor::dxtrade {

/// Body characters kept in the response lines of the order and short-locate logs.
inline constexpr std::size_t kResponseLogChars = 500;

/// The standard-error line for an answer to the buying-power pre-check: the estimate when the
/// body is a JSON object with a numeric "resultingBP", else the status and the first 500
/// characters of the body.
std::string pre_check_line(std::uint16_t status, std::string_view body);

}  // namespace velquor::dxtrade

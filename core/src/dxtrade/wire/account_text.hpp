#pragma once

#include <string>

#include "model/json.hpp"

namespace velquor::dxtrade {

/// An account id value as text: absent (null) gives "", a JSON string its content, a number
/// its decimal form, any other value its compact JSON.
std::string account_text(const Json& account_id);

}  // namespace velquor::dxtrade

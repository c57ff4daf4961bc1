#pragma once

#include <optional>
#include <string>

namespace velquor {

/// The value of the environment variable `name` when it is set and valid UTF-8 text.
std::optional<std::string> env_text(const char* name);

}  // namespace velquor

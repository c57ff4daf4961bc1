/*
 * Looks up an environment variable and copies its value out, treating invalid UTF-8 like unset.
 */
#include "text/env_text.hpp"

#include <cstdlib>

#include "text/utf8_text.hpp"

namespace velquor {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    // Null is tested first because a string_view cannot be built from it.
    if (value == nullptr || !is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace velquor

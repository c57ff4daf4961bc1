/*
 * Handles the non-finite doubles itself, since JSON has no text for them, and delegates finite
 * ones.
 */
#include "config/toml_float_text.hpp"

#include <cmath>

#include "model/number_text.hpp"

namespace velquor {

std::string toml_float_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    return json_number_text(value);
}

}  // namespace velquor

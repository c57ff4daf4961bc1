#pragma once

#include <string>

namespace velquor {

/// Shortest TOML text that reads back to the same double: whole numbers keep a ".0", NaN and
/// the infinities are written `nan`, `inf` and `-inf`.
std::string toml_float_text(double value);

}  // namespace velquor

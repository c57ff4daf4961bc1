#pragma once

#include <string>

namespace velquor {

/// Shortest text that reads back to the same double, in JSON form: whole numbers keep a
/// ".0" (100.0), very large or small magnitudes use an exponent without "+" (1e21, 1e-7);
/// NaN and infinities, which JSON cannot hold, are written as null.
std::string json_number_text(double value);

/// Shortest round-trip text for debug renderings: like `json_number_text`, but an exponent
/// only from 1e16 up or below 1e-4, and NaN / inf / -inf spelled out.
std::string debug_number_text(double value);

}  // namespace velquor

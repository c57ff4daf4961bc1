#pragma once

#include <cstdint>
#include <string_view>

namespace velquor::term {

/// A named terminal colour. `Default` is the terminal's own foreground or background; the
/// others are the 16 ANSI colours (Black 0 … Gray 7, DarkGray 8 … White 15).
enum class Color : std::uint8_t {
    Default,
    Black,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    Gray,
    DarkGray,
    LightRed,
    LightGreen,
    LightYellow,
    LightBlue,
    LightMagenta,
    LightCyan,
    White,
};

/// The enumerator's name, e.g. "DarkGray".
std::string_view color_name(Color color);

}  // namespace velquor::term

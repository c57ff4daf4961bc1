/*
 * Finds a colour's name by using its enumerator value as a table index.
 */
#include "term/color.hpp"

#include <array>
#include <cstddef>

namespace velquor::term {

std::string_view color_name(Color color) {
    // Must keep the order of the enumerators: Red has value 2 and reads names[2].
    static constexpr std::array<std::string_view, 17> names = {
        "Default",     "Black",     "Red",          "Green",     "Yellow",   "Blue",
        "Magenta",     "Cyan",      "Gray",         "DarkGray",  "LightRed", "LightGreen",
        "LightYellow", "LightBlue", "LightMagenta", "LightCyan", "White",
    };
    const auto index = static_cast<std::size_t>(color);
    // A value cast from beyond White yields "?".
    return index < names.size() ? names[index] : std::string_view{"?"};
}

}  // namespace velquor::term

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/buffer.hpp"

namespace velquor::app::testing_support {

/// Where a text starts on screen, in cells.
struct Spot {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

/// The first place `text` appears on one row of `buffer` (cells read left to right).
inline std::optional<Spot> find_text(const term::Buffer& buffer, std::string_view text) {
    const term::Rect area = buffer.area();
    for (std::uint16_t y = area.y; y < area.y + area.height; ++y) {
        std::string row;
        std::vector<std::uint16_t> cell_of_byte;
        for (std::uint16_t x = area.x; x < area.x + area.width; ++x) {
            const std::string& symbol = buffer.cell(x, y)->symbol;
            row += symbol;
            cell_of_byte.insert(cell_of_byte.end(), symbol.size(), x);
        }
        if (const auto at = row.find(text); at != std::string::npos) {
            return Spot{cell_of_byte[at], y};
        }
    }
    return std::nullopt;
}

/// The row `y` of `buffer` as text.
inline std::string row_text(const term::Buffer& buffer, std::uint16_t y) {
    return buffer.lines().at(y);
}

}  // namespace velquor::app::testing_support

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "term/buffer.hpp"
#include "term/buffer_compare.hpp"
#include "term/cell.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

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

/// The symbols of `width` cells from `x`,`y` rightwards (fewer at the buffer's edge).
inline std::string cells_text(const term::Buffer& buffer, std::uint16_t x, std::uint16_t y,
                              std::uint16_t width) {
    std::string text;
    for (std::uint16_t i = 0; i < width; ++i) {
        const term::Cell* cell = buffer.cell(static_cast<std::uint16_t>(x + i), y);
        if (cell == nullptr) {
            break;
        }
        text += cell->symbol;
    }
    return text;
}

/// Success when each of `width` cells from `x`,`y` has exactly the look of `style` laid over
/// a blank cell (both colours and the attributes); otherwise the first cell that differs.
inline ::testing::AssertionResult run_has_look(const term::Buffer& buffer, std::uint16_t x,
                                               std::uint16_t y, std::uint16_t width,
                                               const term::Style& style) {
    term::Cell want;
    want.set_style(style);
    for (std::uint16_t i = 0; i < width; ++i) {
        const auto at = static_cast<std::uint16_t>(x + i);
        const term::Cell* cell = buffer.cell(at, y);
        if (cell == nullptr) {
            return ::testing::AssertionFailure() << "(" << at << ", " << y << ") is outside";
        }
        if (cell->fg != want.fg || cell->bg != want.bg || cell->modifiers != want.modifiers) {
            want.symbol = cell->symbol;
            return ::testing::AssertionFailure() << "(" << at << ", " << y << "): expected "
                                                 << term::describe_cell(want) << ", got "
                                                 << term::describe_cell(*cell);
        }
    }
    return ::testing::AssertionSuccess();
}

/// The number of cells `text` takes: one per code point.
inline std::uint16_t cell_width(std::string_view text) {
    std::uint16_t cells = 0;
    for (const char c : text) {
        cells += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    }
    return cells;
}

/// `text` followed by spaces up to `cells` cells.
inline std::string padded(std::string text, std::uint16_t cells) {
    const std::uint16_t used = cell_width(text);
    if (used < cells) {
        text.append(cells - used, ' ');
    }
    return text;
}

/// Success when the cells from `x`,`y` rightwards show the spans one after the other, each
/// with exactly its text and its style laid over a blank cell; otherwise the first span that
/// differs.
inline ::testing::AssertionResult shows_spans(const term::Buffer& buffer, std::uint16_t x,
                                              std::uint16_t y,
                                              const std::vector<term::Span>& spans) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const term::Span& span = spans[i];
        const std::uint16_t width = cell_width(span.content);
        const std::string shown = cells_text(buffer, x, y, width);
        if (shown != span.content) {
            return ::testing::AssertionFailure()
                   << "span " << i << " at (" << x << ", " << y << "): expected \""
                   << span.content << "\", got \"" << shown << "\"";
        }
        if (auto look = run_has_look(buffer, x, y, width, span.style); !look) {
            return ::testing::AssertionFailure()
                   << "span " << i << " \"" << span.content << "\": " << look.message();
        }
        x = static_cast<std::uint16_t>(x + width);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace velquor::app::testing_support

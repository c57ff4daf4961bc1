#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "term/block.hpp"
#include "term/buffer.hpp"
#include "term/layout.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"
#include "term/table_state.hpp"
#include "term/text.hpp"

namespace velquor::term {

/// One table row, one line high. `style` covers the row's full width (separators too); each
/// cell's line is drawn in its column, cut to the column's width.
struct Row {
    std::vector<Line> cells{};
    Style style{};

    bool operator==(const Row&) const = default;
};

/// Rows under an optional header row, in columns sized by `widths`.
///
/// Columns are `column_spacing` blank cells apart; the widths are solved like a horizontal
/// `Layout` over the inner width less those separators, so percentages are shares of what the
/// separators leave. With no widths every column gets an equal share. Cells beyond the last
/// column are not drawn. `style` covers the whole area first. The selected row (see
/// `TableState`) gets `highlight_style` laid over its full width after its cells are drawn.
struct Table {
    std::vector<Row> rows{};
    std::optional<Row> header{};
    std::vector<Constraint> widths{};
    std::uint16_t column_spacing = 1;
    Style style{};
    Style highlight_style{};
    /// Drawn around the table, which then goes into the block's inner area.
    std::optional<Block> block{};

    /// Draws the rows from `state.offset`, first moving the offset so that the selected row
    /// shows (`TableState::scroll_into_view`).
    void render(const Rect& area, Buffer& buffer, TableState& state) const;
    /// Draws without a selection, from the first row.
    void render(const Rect& area, Buffer& buffer) const;

    /// The column rectangles (x and width) for a table drawn in `width` cells starting at `x`.
    std::vector<Rect> columns(std::uint16_t x, std::uint16_t width) const;
};

}  // namespace velquor::term

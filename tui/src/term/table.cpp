/*
 * Draws a table from the outside in: base style, block, header, then the rows that fit. The column
 * rectangles are solved once per draw and shared by the header and all rows, which keeps them
 * aligned. The caller's `TableState` is adjusted before the first row is drawn, since its offset
 * decides where drawing starts.
 */
#include "term/table.hpp"

#include <algorithm>
#include <cstddef>

#include "term/aligned_line.hpp"

namespace velquor::term {

namespace {

// Explicit widths decide the count; otherwise the longest row does, header included, so short rows
// still line up with the others.
std::size_t column_count(const Table& table) {
    if (!table.widths.empty()) {
        return table.widths.size();
    }
    std::size_t count = table.header ? table.header->cells.size() : 0;
    for (const Row& row : table.rows) {
        count = std::max(count, row.cells.size());
    }
    return count;
}

void render_row(Buffer& buffer, const Row& row, const std::vector<Rect>& columns,
                const Rect& row_area) {
    // The row style goes down before the cells, so that a cell's own style can override it.
    buffer.set_style(row_area, row.style);
    const std::size_t drawn = std::min(row.cells.size(), columns.size());
    for (std::size_t i = 0; i < drawn; ++i) {
        const Rect cell{columns[i].x, row_area.y, columns[i].width, 1};
        render_aligned_line(buffer, cell, row.cells[i], Alignment::Left, LineFill::WholeRow);
    }
}

}  // namespace

std::vector<Rect> Table::columns(std::uint16_t x, std::uint16_t width) const {
    Layout layout;
    layout.direction = Direction::Horizontal;
    layout.spacing = column_spacing;
    layout.constraints = widths;
    // Equal `min(0)` segments have no size of their own and share the whole width.
    if (layout.constraints.empty()) {
        layout.constraints.assign(column_count(*this), Constraint::min(0));
    }
    return layout.split(Rect{x, 0, width, 1});
}

void Table::render(const Rect& area, Buffer& buffer, TableState& state) const {
    // Rows and cells outside the buffer are laid out as usual and dropped by the buffer.
    buffer.set_style(area, style);
    Rect inner = area;
    if (block) {
        block->render(area, buffer);
        inner = block->inner(area);
    }
    const std::vector<Rect> cols = columns(inner.x, inner.width);
    std::uint16_t y = inner.top();
    if (header && y < inner.bottom()) {
        render_row(buffer, *header, cols, Rect{inner.x, y, inner.width, 1});
        ++y;
    }
    // The header is drawn only if a row is free, so `y` never passes the bottom and this
    // difference cannot be negative.
    const std::size_t visible = inner.bottom() - y;
    state.scroll_into_view(rows.size(), visible);
    // rows.size() is no row: nothing is highlighted.
    const std::size_t highlighted = state.selected && !rows.empty()
                                        ? std::min(*state.selected, rows.size() - 1)
                                        : rows.size();
    for (std::size_t i = state.offset; i < rows.size() && y < inner.bottom(); ++i, ++y) {
        const Rect row_area{inner.x, y, inner.width, 1};
        render_row(buffer, rows[i], cols, row_area);
        // Laid on after the cells, so the highlight's colours win over theirs.
        if (highlighted == i) {
            buffer.set_style(row_area, highlight_style);
        }
    }
}

// The scroll position starts at 0 and is discarded after the draw.
void Table::render(const Rect& area, Buffer& buffer) const {
    TableState state;
    render(area, buffer, state);
}

}  // namespace velquor::term

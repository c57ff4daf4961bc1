/*
 * Stores a rectangle of styled cells in one flat vector and offers clipped writing, styling and
 * comparison on it. Text goes from set_line through set_string, which splits it into symbols and
 * puts one in each cell. Coordinates are absolute, so they start at the area's own corner and not
 * at zero. Writes outside the area are dropped rather than reported. The diff against a next
 * buffer yields the cells that need redrawing.
 */
#include "term/buffer.hpp"

#include <algorithm>

#include "term/utf8.hpp"

namespace velquor::term {

Buffer::Buffer(Rect area) : area_(area), cells_(area.cell_count()) {}

// The widest line sets the width; shorter ones leave default cells at their end.
Buffer Buffer::with_lines(std::initializer_list<std::string_view> lines) {
    std::size_t width = 0;
    for (std::string_view line : lines) {
        width = std::max(width, display_width(line));
    }
    Buffer buffer(
        Rect{0, 0, static_cast<std::uint16_t>(std::min<std::size_t>(width, UINT16_MAX)),
             static_cast<std::uint16_t>(std::min<std::size_t>(lines.size(), UINT16_MAX))});
    std::uint16_t y = 0;
    for (std::string_view line : lines) {
        buffer.set_string(0, y, line, Style{});
        ++y;
    }
    return buffer;
}

// Row by row from the area's corner: in an area at (2,3) that is 10 wide, cell (4,5) has index 2 *
// 10 + 2 = 22. The position must lie inside the area, as nothing is checked here.
std::size_t Buffer::index_of(std::uint16_t x, std::uint16_t y) const {
    return static_cast<std::size_t>(y - area_.y) * area_.width + (x - area_.x);
}

const Cell* Buffer::cell(std::uint16_t x, std::uint16_t y) const {
    if (!area_.contains(Position{x, y})) {
        return nullptr;
    }
    return &cells_[index_of(x, y)];
}

Cell* Buffer::cell(std::uint16_t x, std::uint16_t y) {
    if (!area_.contains(Position{x, y})) {
        return nullptr;
    }
    return &cells_[index_of(x, y)];
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text,
                                 const Style& style, std::uint16_t max_width) {
    if (y < area_.top() || y >= area_.bottom()) {
        return x;
    }
    // Summed in 32 bits, because x plus a large max_width can exceed the 16-bit range.
    const std::uint32_t limit =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(x) + max_width, area_.right());
    std::uint32_t column = x;
    for_each_symbol(text, [&](std::string_view symbol) {
        if (column >= limit) {
            return false;
        }
        // A column left of the area has no cell; its symbol is skipped but still uses up width, so
        // the text is cut on the left instead of shifted.
        if (Cell* target = cell(static_cast<std::uint16_t>(column), y)) {
            target->symbol.assign(symbol);
            target->set_style(style);
        }
        ++column;
        return true;
    });
    return static_cast<std::uint16_t>(column);
}

std::uint16_t Buffer::set_line(std::uint16_t x, std::uint16_t y, const Line& line,
                               std::uint16_t max_width) {
    std::uint16_t column = x;
    std::uint16_t remaining = max_width;
    for (const Span& span : line.spans) {
        if (remaining == 0) {
            break;
        }
        const std::uint16_t next =
            set_string(column, y, span.content, line.style.patch(span.style), remaining);
        // set_string advances by at most the width it was given, so this cannot drop below zero. A
        // 4-cell span with 6 remaining leaves 2 for the next.
        remaining = static_cast<std::uint16_t>(remaining - (next - column));
        column = next;
    }
    return column;
}

void Buffer::set_style(const Rect& area, const Style& style) {
    const Rect clipped = area.intersection(area_);
    for (std::uint16_t y = clipped.top(); y < clipped.bottom(); ++y) {
        for (std::uint16_t x = clipped.left(); x < clipped.right(); ++x) {
            cells_[index_of(x, y)].set_style(style);
        }
    }
}

void Buffer::reset() {
    for (Cell& c : cells_) {
        c.reset();
    }
}

// Discards the old contents, even when the area is unchanged.
void Buffer::resize(const Rect& area) {
    area_ = area;
    cells_.assign(area.cell_count(), Cell{});
}

// The updates point into the cells of next, so next must outlive them and not be resized
// meanwhile.
std::vector<CellUpdate> Buffer::diff(const Buffer& next) const {
    std::vector<CellUpdate> updates;
    const Rect& area = next.area_;
    const bool same_area = area == area_;
    for (std::uint16_t y = area.top(); y < area.bottom(); ++y) {
        for (std::uint16_t x = area.left(); x < area.right(); ++x) {
            const Cell& fresh = next.cells_[next.index_of(x, y)];
            // With different areas every cell of next is reported, and the short circuit keeps
            // this buffer from being indexed at positions it may not have.
            if (!same_area || cells_[index_of(x, y)] != fresh) {
                updates.push_back(CellUpdate{x, y, &fresh});
            }
        }
    }
    return updates;
}

std::vector<std::string> Buffer::lines() const {
    std::vector<std::string> rows;
    rows.reserve(area_.height);
    for (std::uint16_t y = area_.top(); y < area_.bottom(); ++y) {
        std::string row;
        for (std::uint16_t x = area_.left(); x < area_.right(); ++x) {
            row += cells_[index_of(x, y)].symbol;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace velquor::term

#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "term/cell.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

namespace velquor::term {

/// A cell that changed between two frames; `cell` points into the newer buffer.
struct CellUpdate {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    const Cell* cell = nullptr;
};

/// A grid of cells covering `area()`. Coordinates are absolute (the area need not start at
/// 0,0); every write outside the area is clipped, never an error.
class Buffer {
  public:
    Buffer() = default;
    /// A buffer of blank cells over `area`.
    explicit Buffer(Rect area);
    /// A buffer at 0,0 whose rows hold `lines` (one code point per cell), each padded with
    /// blanks to the longest line; all in default colours. Handy for expected screens in tests.
    static Buffer with_lines(std::initializer_list<std::string_view> lines);

    Rect area() const { return area_; }

    /// The cell at `x`,`y`; nullptr outside the area.
    const Cell* cell(std::uint16_t x, std::uint16_t y) const;
    Cell* cell(std::uint16_t x, std::uint16_t y);

    /// Writes `text` from `x`,`y` rightwards, one code point per cell, laying `style` over
    /// each written cell. Writes at most `max_width` cells and stops at the right edge; control
    /// characters are skipped. Returns the column after the last written cell.
    std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text,
                             const Style& style, std::uint16_t max_width = UINT16_MAX);
    /// Writes the spans of `line` one after the other from `x`,`y`, each span's style laid
    /// over `line.style`, within `max_width` cells. Alignment is the caller's business.
    /// Returns the column after the last written cell.
    std::uint16_t set_line(std::uint16_t x, std::uint16_t y, const Line& line,
                           std::uint16_t max_width);
    /// Lays `style` over every cell of `area` (clipped to the buffer).
    void set_style(const Rect& area, const Style& style);

    /// Every cell back to a blank in default colours.
    void reset();
    /// A blank buffer over `area`.
    void resize(const Rect& area);

    /// Cells of `next` that differ from this buffer, row by row; every cell of `next` when the
    /// two areas differ.
    std::vector<CellUpdate> diff(const Buffer& next) const;

    /// The text of each row, one symbol per cell (styles dropped).
    std::vector<std::string> lines() const;

    bool operator==(const Buffer&) const = default;

  private:
    std::size_t index_of(std::uint16_t x, std::uint16_t y) const;

    Rect area_;
    std::vector<Cell> cells_;
};

}  // namespace velquor::term

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "term/rect.hpp"

namespace velquor::term {

/// The size request of one segment of a layout.
struct Constraint {
    enum class Kind : std::uint8_t { Length, Min, Percentage };

    Kind kind = Kind::Length;
    std::uint16_t value = 0;

    /// Exactly `cells` cells.
    static constexpr Constraint length(std::uint16_t cells) { return {Kind::Length, cells}; }
    /// At least `cells` cells; takes what the other segments leave.
    static constexpr Constraint min(std::uint16_t cells) { return {Kind::Min, cells}; }
    /// `percent` (0 to 100) of the space, rounded down, with rounding remainders handed out.
    static constexpr Constraint percentage(std::uint16_t percent) {
        return {Kind::Percentage, percent};
    }

    bool operator==(const Constraint&) const = default;
};

/// Sizes of the segments for `constraints` sharing `total` cells.
///
/// 1. Length and Min segments ask for their value. Percentage segments together get
///    floor(total × sum of percentages / 100) (capped at 100 %), each floor(total × p / 100),
///    and the cells lost to rounding go one each to the largest remainders (earlier wins ties).
/// 2. Space left over is shared evenly by the Min segments (earlier ones get the odd cells); with
///    no Min segment it stays unused at the end.
/// 3. When the requests exceed `total`, segments give way in this order until they fit: Min
///    segments, then Percentage, then Length, each kind from the last segment backwards, each
///    down to zero. Fixed rows such as a header or a footer are thus the last to lose space.
std::vector<std::uint16_t> solve_constraints(std::span<const Constraint> constraints,
                                             std::uint16_t total);

/// The direction in which a layout cuts its area.
enum class Direction : std::uint8_t { Vertical, Horizontal };

/// Cuts a rectangle into consecutive rows (vertical) or columns (horizontal) by constraints,
/// with `spacing` blank cells between neighbours.
struct Layout {
    Direction direction = Direction::Vertical;
    std::vector<Constraint> constraints{};
    std::uint16_t spacing = 0;

    static Layout vertical(std::vector<Constraint> constraints);
    static Layout horizontal(std::vector<Constraint> constraints);

    /// One rectangle per constraint, in order, within `area`. The spacing is taken off the
    /// space first; segments that do not fit are empty and sit at the far edge of `area`.
    std::vector<Rect> split(const Rect& area) const;
};

}  // namespace velquor::term

#pragma once

#include <algorithm>
#include <cstdint>

namespace velquor::term {

/// A cell position: column `x`, row `y`, both from the top-left corner.
struct Position {
    std::uint16_t x = 0;
    std::uint16_t y = 0;

    bool operator==(const Position&) const = default;
};

/// Columns and rows of a screen.
struct Size {
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    bool operator==(const Size&) const = default;
};

/// A rectangle of cells. `right()` and `bottom()` are one past the last column and row, and
/// never beyond 65535.
struct Rect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    constexpr std::uint16_t left() const { return x; }
    constexpr std::uint16_t top() const { return y; }
    constexpr std::uint16_t right() const { return saturated_end(x, width); }
    constexpr std::uint16_t bottom() const { return saturated_end(y, height); }
    constexpr bool empty() const { return width == 0 || height == 0; }
    constexpr std::uint32_t cell_count() const {
        return static_cast<std::uint32_t>(width) * height;
    }
    constexpr bool contains(Position p) const {
        return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
    }

    /// The part of this rectangle that lies in `other`; an empty rectangle when none does.
    constexpr Rect intersection(const Rect& other) const {
        const std::uint16_t x0 = std::max(left(), other.left());
        const std::uint16_t y0 = std::max(top(), other.top());
        const std::uint16_t x1 = std::min(right(), other.right());
        const std::uint16_t y1 = std::min(bottom(), other.bottom());
        if (x1 <= x0 || y1 <= y0) {
            return Rect{x0, y0, 0, 0};
        }
        return Rect{x0, y0, static_cast<std::uint16_t>(x1 - x0),
                    static_cast<std::uint16_t>(y1 - y0)};
    }

    /// This rectangle shrunk by `horizontal` cells on the left and right and `vertical` rows on
    /// the top and bottom; empty (at the centre line) when it is too small.
    constexpr Rect inner(std::uint16_t horizontal, std::uint16_t vertical) const {
        const int w = static_cast<int>(width) - 2 * static_cast<int>(horizontal);
        const int h = static_cast<int>(height) - 2 * static_cast<int>(vertical);
        return Rect{static_cast<std::uint16_t>(std::min<int>(x + horizontal, right())),
                    static_cast<std::uint16_t>(std::min<int>(y + vertical, bottom())),
                    static_cast<std::uint16_t>(std::max(w, 0)),
                    static_cast<std::uint16_t>(std::max(h, 0))};
    }

    bool operator==(const Rect&) const = default;

  private:
    static constexpr std::uint16_t saturated_end(std::uint16_t start, std::uint16_t length) {
        return static_cast<std::uint16_t>(
            std::min<std::uint32_t>(static_cast<std::uint32_t>(start) + length, UINT16_MAX));
    }
};

}  // namespace velquor::term

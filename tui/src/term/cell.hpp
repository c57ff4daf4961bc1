#pragma once

#include <string>

#include "term/color.hpp"
#include "term/style.hpp"

namespace velquor::term {

/// One screen cell: the UTF-8 of exactly one code point and its resolved look.
struct Cell {
    std::string symbol = " ";
    Color fg = Color::Default;
    Color bg = Color::Default;
    Modifier modifiers = Modifier::None;

    /// Lays `style` over the cell's look (unset colours stay).
    void set_style(const Style& style);
    /// The cell's look as a style with both colours set.
    Style style() const;
    /// Back to a blank in the terminal's default colours.
    void reset();

    bool operator==(const Cell&) const = default;
};

}  // namespace velquor::term

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "term/color.hpp"

namespace velquor::term {

/// Text attributes, combinable with `|`.
enum class Modifier : std::uint8_t {
    None = 0,
    Bold = 1U << 0U,
    Dim = 1U << 1U,
    Underlined = 1U << 2U,
    Reversed = 1U << 3U,
};

constexpr Modifier operator|(Modifier a, Modifier b) {
    return static_cast<Modifier>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Modifier operator&(Modifier a, Modifier b) {
    return static_cast<Modifier>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr Modifier operator~(Modifier a) {
    return static_cast<Modifier>(~static_cast<std::uint8_t>(a) & 0x0FU);
}

/// Whether every attribute of `wanted` is in `set`.
constexpr bool has_modifier(Modifier set, Modifier wanted) {
    return (set & wanted) == wanted;
}

/// Names of the attributes in `set` joined by "|", "None" for none.
std::string modifier_names(Modifier set);

/// A change of look laid over what is already drawn: an unset colour keeps the colour below,
/// `added` attributes are switched on and `removed` ones off. Build with the chainable setters:
/// `Style{}.fg(Color::White).bg(Color::Blue).bold()`.
struct Style {
    std::optional<Color> foreground{};
    std::optional<Color> background{};
    Modifier added = Modifier::None;
    Modifier removed = Modifier::None;

    constexpr Style fg(Color color) const {
        Style out = *this;
        out.foreground = color;
        return out;
    }
    constexpr Style bg(Color color) const {
        Style out = *this;
        out.background = color;
        return out;
    }
    constexpr Style add(Modifier modifier) const {
        Style out = *this;
        out.added = out.added | modifier;
        out.removed = out.removed & ~modifier;
        return out;
    }
    constexpr Style remove(Modifier modifier) const {
        Style out = *this;
        out.removed = out.removed | modifier;
        out.added = out.added & ~modifier;
        return out;
    }
    constexpr Style bold() const { return add(Modifier::Bold); }
    constexpr Style reversed() const { return add(Modifier::Reversed); }

    /// This style with `over` laid on top: its set colours win, its attributes are applied last.
    constexpr Style patch(const Style& over) const {
        Style out = *this;
        if (over.foreground) {
            out.foreground = over.foreground;
        }
        if (over.background) {
            out.background = over.background;
        }
        out.added = (out.added & ~over.removed) | over.added;
        out.removed = (out.removed & ~over.added) | over.removed;
        return out;
    }

    bool operator==(const Style&) const = default;
};

}  // namespace velquor::term

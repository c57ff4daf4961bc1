#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "term/color.hpp"

namespace velquor::term::curses {

/// The ANSI colour number of `color`: Black 0, Red 1, Green 2, Yellow 3, Blue 4, Magenta 5,
/// Cyan 6, Gray 7, DarkGray 8, LightRed 9 … LightCyan 14, White 15; -1 for `Default`.
int ansi_index(Color color);

/// A colour as a terminal with `colors` colours can show it.
struct TerminalColor {
    /// The colour number for curses; -1 for the terminal's default.
    short number = -1;
    /// True when a bright colour (8–15) was folded onto its dim twin (0–7) on an 8-colour
    /// terminal; as a foreground it is then drawn bold, which most terminals show bright.
    bool folded = false;

    bool operator==(const TerminalColor&) const = default;
};

/// `color` for a terminal with `colors` colours: itself with 16 or more, bright colours folded
/// onto 0–7 with 8 to 15, the default below 8. `default_colors` is whether the terminal accepts
/// -1 (curses `use_default_colors`); without it the default is Gray on Black.
TerminalColor terminal_color(Color color, bool foreground, int colors, bool default_colors);

/// Colour pairs made on first use and then reused. Pair 0 (the default colours) is never made.
/// Not thread-safe; used by the one thread that draws.
class ColorPairs {
  public:
    /// Registers a pair with curses; false when curses refuses it.
    using InitPair = std::function<bool(short pair, short fg, short bg)>;

    /// At most `max_pairs` pairs (curses `COLOR_PAIRS`), registered through `init_pair`.
    ColorPairs(int max_pairs, InitPair init_pair);

    /// The pair number for the two colour numbers; 0 for -1/-1, and 0 too once the pairs run
    /// out or curses refuses one (the cell then shows in default colours).
    short pair_for(short fg, short bg);

  private:
    int max_pairs_;
    InitPair init_pair_;
    std::map<std::pair<short, short>, short> pairs_;
};

}  // namespace velquor::term::curses

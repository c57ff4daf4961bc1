/*
 * Reduces named colours to numbers the terminal can show and hands out curses pairs for them.
 * terminal_color resolves one side of a cell at a time; pair_for then takes both resulting
 * numbers.
 */
#include "term/curses/color_pairs.hpp"

namespace velquor::term::curses {

int ansi_index(Color color) {
    switch (color) {
        case Color::Default:
            return -1;
        case Color::Black:
            return 0;
        case Color::Red:
            return 1;
        case Color::Green:
            return 2;
        case Color::Yellow:
            return 3;
        case Color::Blue:
            return 4;
        case Color::Magenta:
            return 5;
        case Color::Cyan:
            return 6;
        case Color::Gray:
            return 7;
        case Color::DarkGray:
            return 8;
        case Color::LightRed:
            return 9;
        case Color::LightGreen:
            return 10;
        case Color::LightYellow:
            return 11;
        case Color::LightBlue:
            return 12;
        case Color::LightMagenta:
            return 13;
        case Color::LightCyan:
            return 14;
        case Color::White:
            return 15;
    }
    // Reached only by a value that is no enumerator, which then counts as the default.
    return -1;
}

TerminalColor terminal_color(Color color, bool foreground, int colors, bool default_colors) {
    int index = ansi_index(color);
    bool folded = false;
    // On 8 colours LightRed, 9, becomes 1 with folded set.
    if (index >= 8 && colors < 16) {
        index -= 8;
        folded = true;
    }
    // Follows the fold so that it can also undo the folded flag: below 8 colours a bright colour
    // ends as the plain default.
    if (colors < 8) {
        index = -1;
        folded = false;
    }
    // Also catches colours dropped by the step above, not just Default.
    if (index < 0 && !default_colors) {
        index = foreground ? 7 : 0;
    }
    return TerminalColor{static_cast<short>(index), folded};
}

ColorPairs::ColorPairs(int max_pairs, InitPair init_pair)
    : max_pairs_(max_pairs), init_pair_(std::move(init_pair)) {}

short ColorPairs::pair_for(short fg, short bg) {
    if (fg == -1 && bg == -1) {
        return 0;
    }
    const auto key = std::make_pair(fg, bg);
    if (const auto found = pairs_.find(key); found != pairs_.end()) {
        return found->second;
    }
    // Pairs are never erased, so size plus one is the next free number; a limit of 64 allows 1 to
    // 63.
    const auto next = static_cast<int>(pairs_.size()) + 1;
    if (next >= max_pairs_ || next > 0x7FFF) {
        return 0;
    }
    const auto pair = static_cast<short>(next);
    // A refused pair is not stored, so the next request tries the same number again.
    if (!init_pair_(pair, fg, bg)) {
        return 0;
    }
    pairs_.emplace(key, pair);
    return pair;
}

}  // namespace velquor::term::curses

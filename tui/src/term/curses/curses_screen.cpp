/*
 * Opens curses on construction and closes it on destruction, with `left_` keeping `leave` from
 * ending curses mode twice.
 */
#include "term/curses/curses_screen.hpp"

#include <cstdio>

namespace velquor::term::curses {

CursesScreen::CursesScreen() : screen_(newterm(nullptr, stdout, stdin)) {
    if (screen_ != nullptr) {
        set_term(screen_);
    }
}

CursesScreen::~CursesScreen() {
    if (screen_ == nullptr) {
        return;
    }
    (void)leave();
    delscreen(screen_);
}

TermStatus CursesScreen::leave() {
    if (!active()) {
        return {};
    }
    // Set before `endwin`, so the destructor does not repeat a failed attempt.
    left_ = true;
    if (endwin() == ERR) {
        return std::unexpected(TermError{"cannot leave the full-screen mode of the terminal"});
    }
    return {};
}

}  // namespace velquor::term::curses

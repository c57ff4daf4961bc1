#pragma once

#include "term/curses/curses_api.hpp"
#include "term/term_error.hpp"

namespace velquor::term::curses {

/// Owns the curses screen of the process: created on the console, left (`endwin`) and freed
/// (`delscreen`) on destruction unless `leave` already left it. Non-copyable, non-movable.
class CursesScreen {
  public:
    /// Opens curses on standard input and output with the terminal named by TERM; null `screen()`
    /// when that fails.
    CursesScreen();
    ~CursesScreen();
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;
    CursesScreen(CursesScreen&&) = delete;
    CursesScreen& operator=(CursesScreen&&) = delete;

    SCREEN* screen() const { return screen_; }
    /// Whether curses mode is on (opened and not yet left).
    bool active() const { return screen_ != nullptr && !left_; }
    /// Leaves curses mode: raw mode off, the normal screen back, the cursor restored.
    TermStatus leave();

  private:
    SCREEN* screen_ = nullptr;
    bool left_ = false;
};

}  // namespace velquor::term::curses

#pragma once

#include <chrono>
#include <expected>
#include <optional>

#include "term/curses/curses_backend.hpp"
#include "term/curses/key_decoder.hpp"
#include "term/event.hpp"
#include "term/term_error.hpp"
#include "term/wake_signal.hpp"

namespace velquor::term::curses {

/// Reads key presses and resizes from the console of an open `CursesBackend`.
class CursesKeyReader {
  public:
    /// Reads from the console `backend` took over; `backend` must outlive the reader.
    explicit CursesKeyReader(const CursesBackend& backend);

    /// Waits at most `timeout` (negative: without limit) for one input and decodes it. Nothing
    /// on time-out, for input that is no known key, and once the backend is restored; an error
    /// once the console's input is gone (a closed terminal), which curses reports like a
    /// time-out. After an ESC it waits no longer: curses has already held the ESC for the
    /// escape delay, so a key that came with it is there at once (and makes Alt+key).
    /// With `wake`, a raised signal ends the wait as a time-out does (and is taken); input
    /// curses already holds comes first.
    std::expected<std::optional<Event>, TermError> read(std::chrono::milliseconds timeout,
                                                        WakeSignal* wake = nullptr);

  private:
    std::expected<std::optional<CursesInput>, TermError> read_input(
        std::chrono::milliseconds timeout);
    std::expected<std::optional<CursesInput>, TermError> read_input_or_wake(
        std::chrono::milliseconds timeout, WakeSignal& wake);

    const CursesBackend& backend_;
    /// An input read after an ESC that did not belong to it.
    std::optional<CursesInput> pending_;
};

}  // namespace velquor::term::curses

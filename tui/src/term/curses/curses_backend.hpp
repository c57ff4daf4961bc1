#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "term/backend.hpp"
#include "term/buffer.hpp"
#include "term/curses/color_pairs.hpp"
#include "term/rect.hpp"
#include "term/term_error.hpp"

namespace velquor::term::curses {

class CursesScreen;

/// The console through curses (ncursesw). Opening it takes the console over: raw mode, no echo,
/// keypad decoding, the alternate screen (the terminal's own smcup/rmcup), a hidden cursor, a
/// 25 ms escape delay. Cells are written into curses' screen and sent by `flush`, which curses
/// reduces to the cells that changed on the terminal. Colours map to the 16 ANSI colours with
/// -1 for the default, as pairs made on first use.
///
/// One per process, used from the thread that opened it. Destroying it restores the console if
/// `restore` has not already done so.
class CursesBackend final : public Backend {
  public:
    /// Takes the console over. Sets the process's character-type locale from the environment
    /// (falling back to C.UTF-8 when that is not UTF-8) so that non-ASCII symbols show.
    /// Fails when no terminal can be opened (TERM unset or unknown, no console).
    static std::expected<std::unique_ptr<CursesBackend>, TermError> open();

    ~CursesBackend() override;
    CursesBackend(const CursesBackend&) = delete;
    CursesBackend& operator=(const CursesBackend&) = delete;
    CursesBackend(CursesBackend&&) = delete;
    CursesBackend& operator=(CursesBackend&&) = delete;

    Size size() const override;
    TermStatus draw(std::span<const CellUpdate> updates) override;
    TermStatus flush() override;
    TermStatus hide_cursor() override;
    TermStatus show_cursor() override;
    TermStatus clear() override;

    /// Whether the console is still taken over (opened and not restored).
    bool is_open() const;

    /// Gives the console back: raw mode off, the normal screen, the cursor visible. Drawing
    /// afterwards fails; `show_cursor` succeeds without doing anything; a second call does
    /// nothing.
    TermStatus restore();

    /// For a fault handler: leaves curses mode if a backend is open, ignoring failures. Does
    /// nothing otherwise; the backend's destructor still frees what it holds.
    static void emergency_restore() noexcept;

  private:
    explicit CursesBackend(std::unique_ptr<CursesScreen> screen);
    TermStatus set_up();
    void write_cell(const CellUpdate& update);

    std::unique_ptr<CursesScreen> screen_;
    std::optional<ColorPairs> pairs_;
    int colors_ = 0;
    bool default_colors_ = false;
};

}  // namespace velquor::term::curses

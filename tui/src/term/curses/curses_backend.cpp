/*
 * Drives the terminal through curses as a drawing backend. open() prepares the locale, creates the
 * screen and sets the input and colour modes; draw() then writes cells into curses' window, and
 * flush() sends them out. Most operations check is_open() first, so after restore() they return an
 * error instead of touching curses. A process-wide flag mirrors the open state for open() and for
 * emergency_restore(), which has no object to ask.
 */
#include "term/curses/curses_backend.hpp"

#include <atomic>
#include <utility>

#include "term/curses/curses_api.hpp"
#include "term/curses/curses_screen.hpp"
#include "term/curses/utf8_locale.hpp"
#include "term/utf8.hpp"

namespace velquor::term::curses {

namespace {

// Curses has one global screen per process; a fault handler must know whether it is on.
std::atomic<bool> screen_open{false};

// How long curses waits after an escape byte for the rest of a key sequence before reporting the
// Escape key itself.
constexpr int escape_delay_ms = 25;

// Combines one curses bit per modifier, so Bold with Reversed gives A_BOLD | A_REVERSE.
attr_t attributes_of(Modifier modifiers) {
    attr_t attrs = A_NORMAL;
    if (has_modifier(modifiers, Modifier::Bold)) {
        attrs |= A_BOLD;
    }
    if (has_modifier(modifiers, Modifier::Dim)) {
        attrs |= A_DIM;
    }
    if (has_modifier(modifiers, Modifier::Underlined)) {
        attrs |= A_UNDERLINE;
    }
    if (has_modifier(modifiers, Modifier::Reversed)) {
        attrs |= A_REVERSE;
    }
    return attrs;
}

TermError failure(const char* what) {
    return TermError{what};
}

}  // namespace

std::expected<std::unique_ptr<CursesBackend>, TermError> CursesBackend::open() {
    if (screen_open.load()) {
        return std::unexpected(failure("the console is already in use by another backend"));
    }
    // Must precede the creation of the screen, since ncurses relies on the locale already being
    // set when it initialises.
    use_utf8_locale();
    auto screen = std::make_unique<CursesScreen>();
    if (screen->screen() == nullptr) {
        return std::unexpected(failure("cannot open the terminal (is TERM set?)"));
    }
    // The constructor is private, so make_unique cannot call it. From here the backend owns the
    // screen, and a failed set_up() gives the console back through the destructor.
    std::unique_ptr<CursesBackend> backend(new CursesBackend(std::move(screen)));
    if (TermStatus ready = backend->set_up(); !ready) {
        return std::unexpected(ready.error());
    }
    return backend;
}

CursesBackend::CursesBackend(std::unique_ptr<CursesScreen> screen) : screen_(std::move(screen)) {
    screen_open.store(true);
}

CursesBackend::~CursesBackend() {
    screen_.reset();
    screen_open.store(false);
}

TermStatus CursesBackend::set_up() {
    // Only these two calls make set-up fail; the modes below are requested without checking the
    // result.
    if (raw() == ERR || noecho() == ERR) {
        return std::unexpected(failure("cannot put the terminal into raw mode"));
    }
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    // Lets curses leave the cursor wherever an update ends, which saves cursor movements while it
    // is hidden.
    leaveok(stdscr, TRUE);
    set_escdelay(escape_delay_ms);
    // A terminal that cannot hide its cursor is still usable.
    (void)hide_cursor();
    // Without colours, pairs_ stays empty and colors_ stays 0, so cells are drawn with pair 0 and
    // their attributes alone.
    if (has_colors()) {
        // Has to come first: use_default_colors() needs it, and COLORS and COLOR_PAIRS are filled
        // in by it.
        start_color();
        default_colors_ = use_default_colors() == OK;
        colors_ = COLORS;
        pairs_.emplace(COLOR_PAIRS, [](short pair, short fg, short bg) {
            return init_pair(pair, fg, bg) == OK;
        });
    }
    return {};
}

// restore() keeps the screen object, so its presence alone does not mean that curses mode is on.
bool CursesBackend::is_open() const {
    return screen_ && screen_->active();
}

Size CursesBackend::size() const {
    const int rows = getmaxy(stdscr);
    const int columns = getmaxx(stdscr);
    // Curses reports failure as -1, which becomes 0 here instead of wrapping round to 65535.
    const auto clamp = [](int value) {
        return static_cast<std::uint16_t>(value < 0 ? 0
                                                    : (value > UINT16_MAX ? UINT16_MAX : value));
    };
    return Size{clamp(columns), clamp(rows)};
}

void CursesBackend::write_cell(const CellUpdate& update) {
    const Cell& cell = *update.cell;
    // An empty symbol is drawn as a space, so the cell still overwrites what was there.
    const char32_t code_point = cell.symbol.empty() ? U' ' : decode_utf8(cell.symbol).code_point;
    const wchar_t text[2] = {static_cast<wchar_t>(code_point), L'\0'};
    attr_t attrs = attributes_of(cell.modifiers);
    const TerminalColor fg = terminal_color(cell.fg, true, colors_, default_colors_);
    const TerminalColor bg = terminal_color(cell.bg, false, colors_, default_colors_);
    // Bold makes up for the lost brightness of a folded foreground: LightRed on 8 colours is drawn
    // as 1 plus A_BOLD. A folded background gets no such help, as bold acts on the text.
    if (fg.folded) {
        attrs |= A_BOLD;
    }
    const short pair = pairs_ ? pairs_->pair_for(fg.number, bg.number) : 0;
    cchar_t shaped{};
    setcchar(&shaped, text, attrs, pair, nullptr);
    // Writing the bottom-right cell reports an error because the cursor cannot advance past it;
    // the cell is written all the same.
    (void)mvwadd_wch(stdscr, update.y, update.x, &shaped);
}

TermStatus CursesBackend::draw(std::span<const CellUpdate> updates) {
    if (!is_open()) {
        return std::unexpected(failure("the terminal has been restored"));
    }
    // Changes only curses' window in memory; the terminal shows nothing new until flush(). The
    // cells pointed to must stay alive for the duration of this call.
    for (const CellUpdate& update : updates) {
        write_cell(update);
    }
    return {};
}

TermStatus CursesBackend::flush() {
    if (!is_open()) {
        return std::unexpected(failure("the terminal has been restored"));
    }
    // The first call copies the window to curses' virtual screen, the second sends the terminal
    // what differs from it.
    if (wnoutrefresh(stdscr) == ERR || doupdate() == ERR) {
        return std::unexpected(failure("cannot update the terminal"));
    }
    return {};
}

TermStatus CursesBackend::hide_cursor() {
    if (!is_open()) {
        return std::unexpected(failure("the terminal has been restored"));
    }
    // On success curs_set returns the previous visibility rather than OK, hence the comparison
    // with ERR.
    if (curs_set(0) == ERR) {
        return std::unexpected(failure("the terminal cannot hide the cursor"));
    }
    return {};
}

TermStatus CursesBackend::show_cursor() {
    // Leaving curses mode has already brought the cursor back.
    if (!is_open()) {
        return {};
    }
    if (curs_set(1) == ERR) {
        return std::unexpected(failure("the terminal cannot show the cursor"));
    }
    return {};
}

TermStatus CursesBackend::clear() {
    if (!is_open()) {
        return std::unexpected(failure("the terminal has been restored"));
    }
    // Besides blanking the window, this makes curses repaint the whole terminal at the next
    // flush() rather than only the differences.
    wclear(stdscr);
    return {};
}

TermStatus CursesBackend::restore() {
    if (!screen_) {
        return {};
    }
    // The result is kept until the flag has been cleared, so a failure to leave is still passed to
    // the caller.
    TermStatus left = screen_->leave();
    screen_open.store(false);
    return left;
}

void CursesBackend::emergency_restore() noexcept {
    // isendwin() is true once curses mode has been left, so endwin() is not run a second time.
    if (screen_open.load() && isendwin() == FALSE) {
        endwin();
    }
}

}  // namespace velquor::term::curses

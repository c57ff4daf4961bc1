#pragma once

#include <cstdint>
#include <optional>

#include "term/event.hpp"

namespace velquor::term::curses {

/// One value read by `get_wch`: a character, or a key code (the `KEY_*` values) when it returned
/// `KEY_CODE_YES`.
struct CursesInput {
    bool is_key_code = false;
    std::uint32_t value = 0;

    bool operator==(const CursesInput&) const = default;
};

/// A character input.
constexpr CursesInput char_input(std::uint32_t value) {
    return CursesInput{false, value};
}
/// A key-code input.
constexpr CursesInput key_code_input(std::uint32_t value) {
    return CursesInput{true, value};
}

/// What decoding made of an input.
struct DecodedInput {
    /// The event, or nothing for an input that is neither a known key nor a resize.
    std::optional<Event> event{};
    /// Whether `follow_up` went into the event (Alt+key); if not, the caller decodes it next.
    bool used_follow_up = false;

    bool operator==(const DecodedInput&) const = default;
};

/// Maps curses input to an event, without touching a terminal.
///
/// `follow_up` is the input that arrived within the escape delay after `first`; it matters only
/// when `first` is ESC: a key there is that key with Alt (ESC x is Alt+x); nothing, another
/// ESC or a resize leave a plain Esc and the follow-up for the next call.
///
/// Keys: arrows, Home, End, Page Up/Down, Insert, Delete, F1–F12; Enter (CR, LF, KEY_ENTER);
/// Tab, and KEY_BTAB as Tab with Shift; shifted arrows from their own key codes; Backspace
/// (KEY_BACKSPACE, DEL, BS); Ctrl+letter for the control bytes other than Tab, Enter and
/// Backspace, as the lower-case letter with Ctrl; NUL as Ctrl+Space; FS..US as Ctrl+4..Ctrl+7;
/// printable characters as themselves, with Shift only on upper-case ASCII letters. KEY_RESIZE
/// is a resize. Every event is a press: curses reports no releases.
DecodedInput decode_curses_input(CursesInput first, std::optional<CursesInput> follow_up);

}  // namespace velquor::term::curses

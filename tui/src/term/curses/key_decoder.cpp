/*
 * Turns one curses input, plus the input that may have followed an ESC, into an event. Key codes
 * go through a table and a function-key range, while characters go through the control-byte cases
 * before they count as printable. ESC handling sits on top: the follow-up is decoded on its own
 * first and merged only if it gives a key. Nothing is kept between calls, so the caller must hold
 * on to a follow-up reported as unused.
 */
#include "term/curses/key_decoder.hpp"

#include <array>
#include <utility>

#include "term/curses/curses_api.hpp"
#include "term/utf8.hpp"

namespace velquor::term::curses {

namespace {

constexpr std::uint32_t escape = 27;

KeyEvent press(Key key, KeyModifiers modifiers = KeyModifiers::None) {
    return KeyEvent{KeyCode{key, 0}, modifiers, KeyEventKind::Press};
}

KeyEvent press_char(char32_t ch, KeyModifiers modifiers = KeyModifiers::None) {
    return KeyEvent{KeyCode::character(ch), modifiers, KeyEventKind::Press};
}

std::optional<Event> decode_key_code(std::uint32_t code) {
    using enum KeyModifiers;
    static const std::array<std::pair<int, KeyEvent>, 19> named = {{
        {KEY_UP, press(Key::Up)},
        {KEY_DOWN, press(Key::Down)},
        {KEY_LEFT, press(Key::Left)},
        {KEY_RIGHT, press(Key::Right)},
        {KEY_SR, press(Key::Up, Shift)},
        {KEY_SF, press(Key::Down, Shift)},
        {KEY_SLEFT, press(Key::Left, Shift)},
        {KEY_SRIGHT, press(Key::Right, Shift)},
        {KEY_HOME, press(Key::Home)},
        {KEY_END, press(Key::End)},
        {KEY_PPAGE, press(Key::PageUp)},
        {KEY_NPAGE, press(Key::PageDown)},
        {KEY_IC, press(Key::Insert)},
        {KEY_DC, press(Key::Delete)},
        {KEY_ENTER, press(Key::Enter)},
        {KEY_BACKSPACE, press(Key::Backspace)},
        {KEY_BTAB, press(Key::Tab, Shift)},
        {KEY_SHOME, press(Key::Home, Shift)},
        {KEY_SEND, press(Key::End, Shift)},
    }};
    if (code == static_cast<std::uint32_t>(KEY_RESIZE)) {
        return Event{ResizeEvent{}};
    }
    for (const auto& [value, event] : named) {
        if (code == static_cast<std::uint32_t>(value)) {
            return Event{event};
        }
    }
    // F1 to F12 stand in sequence in `Key`, so the offset carries over: `KEY_F(12)` is 11 past F1
    // and gives `Key::F12`, while `KEY_F(13)` falls outside the range.
    const auto f1 = static_cast<std::uint32_t>(KEY_F(1));
    if (code >= f1 && code < f1 + 12) {
        return Event{press(static_cast<Key>(static_cast<std::uint32_t>(Key::F1) + (code - f1)))};
    }
    return std::nullopt;
}

std::optional<Event> decode_character(std::uint32_t ch) {
    using enum KeyModifiers;
    switch (ch) {
        case '\r':
        case '\n':
            return Event{press(Key::Enter)};
        case '\t':
            return Event{press(Key::Tab)};
        case 8:
        case 127:
            return Event{press(Key::Backspace)};
        case escape:
            return Event{press(Key::Esc)};
        case 0:
            return Event{press_char(U' ', Ctrl)};
        default:
            break;
    }
    if (ch >= 1 && ch <= 26) {
        // Byte 3 gives 'a' + 2, so Ctrl+C.
        return Event{press_char(U'a' + (ch - 1), Ctrl)};
    }
    if (ch >= 28 && ch <= 31) {
        // Byte 28 gives '4' and byte 31 gives '7'.
        return Event{press_char(U'4' + (ch - 28), Ctrl)};
    }
    if (ch > 0x10FFFF || !takes_cell(static_cast<char32_t>(ch))) {
        return std::nullopt;
    }
    const bool upper_ascii = ch >= 'A' && ch <= 'Z';
    return Event{press_char(static_cast<char32_t>(ch), upper_ascii ? Shift : None)};
}

std::optional<Event> decode_single(CursesInput input) {
    return input.is_key_code ? decode_key_code(input.value) : decode_character(input.value);
}

bool is_escape(CursesInput input) {
    return !input.is_key_code && input.value == escape;
}

}  // namespace

DecodedInput decode_curses_input(CursesInput first, std::optional<CursesInput> follow_up) {
    if (!is_escape(first) || !follow_up || is_escape(*follow_up)) {
        return DecodedInput{decode_single(first), false};
    }
    std::optional<Event> next = decode_single(*follow_up);
    // A resize cannot carry a modifier and an unknown input gives no event, so ESC stands alone
    // and the follow-up stays unused.
    if (!next || !std::holds_alternative<KeyEvent>(*next)) {
        return DecodedInput{decode_single(first), false};
    }
    auto& key = std::get<KeyEvent>(*next);
    // Added to the modifiers already decoded: ESC then 'X' keeps its Shift and becomes
    // Alt+Shift+'X'.
    key.modifiers = key.modifiers | KeyModifiers::Alt;
    return DecodedInput{std::move(next), true};
}

}  // namespace velquor::term::curses

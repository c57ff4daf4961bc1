#pragma once

#include <cstdint>
#include <string>

namespace velquor::term {

/// Which key was pressed; `Char` keys carry their character in `KeyCode::ch`.
enum class Key : std::uint8_t {
    Char,
    Enter,
    Esc,
    Tab,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

/// A key, and for `Key::Char` the character (a Unicode code point, case kept).
struct KeyCode {
    Key key = Key::Char;
    char32_t ch = 0;

    static constexpr KeyCode character(char32_t c) { return KeyCode{Key::Char, c}; }

    bool operator==(const KeyCode&) const = default;
};

/// Modifier keys held with a key, combinable with `|`.
enum class KeyModifiers : std::uint8_t {
    None = 0,
    Shift = 1U << 0U,
    Ctrl = 1U << 1U,
    Alt = 1U << 2U,
};

constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) {
    return static_cast<KeyModifiers>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr KeyModifiers operator&(KeyModifiers a, KeyModifiers b) {
    return static_cast<KeyModifiers>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
/// Whether `set` holds `modifier`.
constexpr bool has_modifier(KeyModifiers set, KeyModifiers modifier) {
    return (set & modifier) == modifier;
}

enum class KeyEventKind : std::uint8_t { Press, Repeat, Release };

/// One key event. Upper-case letters come with `Shift`; other characters carry no Shift even
/// when the keyboard needed it (so "@" is reported without Shift).
struct KeyEvent {
    KeyCode code{};
    KeyModifiers modifiers = KeyModifiers::None;
    KeyEventKind kind = KeyEventKind::Press;

    bool operator==(const KeyEvent&) const = default;
};

/// A readable form for logs and test output, e.g. "Ctrl+Alt+'x'", "Shift+Tab", "Esc (release)".
std::string describe_key(const KeyEvent& event);

}  // namespace velquor::term

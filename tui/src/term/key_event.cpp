/*
 * Builds the text for a key event from its modifiers, its key name and its kind, in that order.
 */
#include "term/key_event.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "term/utf8.hpp"

namespace velquor::term {

namespace {

std::string key_name(const KeyCode& code) {
    // Indexed by the value of `Key`, so the order must match the enum; a key added there needs its
    // name at the same position here.
    static constexpr std::array<std::string_view, 27> names = {
        "Char", "Enter", "Esc",    "Tab",      "Backspace", "Up",     "Down", "Left", "Right",
        "Home", "End",   "PageUp", "PageDown", "Insert",    "Delete", "F1",   "F2",   "F3",
        "F4",   "F5",    "F6",     "F7",       "F8",        "F9",     "F10",  "F11",  "F12",
    };
    if (code.key == Key::Char) {
        // A quoted blank would be hard to read, so space is spelled out.
        return code.ch == U' ' ? std::string{"Space"} : fmt::format("'{}'", encode_utf8(code.ch));
    }
    const auto index = static_cast<std::size_t>(code.key);
    // A value past the table becomes "?" instead of reading out of bounds.
    return std::string{index < names.size() ? names[index] : std::string_view{"?"}};
}

}  // namespace

std::string describe_key(const KeyEvent& event) {
    std::string out;
    if (has_modifier(event.modifiers, KeyModifiers::Ctrl)) {
        out += "Ctrl+";
    }
    if (has_modifier(event.modifiers, KeyModifiers::Alt)) {
        out += "Alt+";
    }
    if (has_modifier(event.modifiers, KeyModifiers::Shift)) {
        out += "Shift+";
    }
    out += key_name(event.code);
    if (event.kind == KeyEventKind::Repeat) {
        out += " (repeat)";
    } else if (event.kind == KeyEventKind::Release) {
        out += " (release)";
    }
    return out;
}

}  // namespace velquor::term

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "term/key_event.hpp"

namespace velquor::app {

/// A parsed hotkey text such as "Shift+C".
struct KeyChord {
    term::KeyCode code;
    term::KeyModifiers modifiers = term::KeyModifiers::None;

    bool operator==(const KeyChord&) const = default;
};

/// The chord of a key text; nothing for texts that can never match ("Shift+", "F5").
std::optional<KeyChord> parse_key_chord(std::string_view text);

/// Whether `chord` fires on `key`: same code, and the same modifiers or the press's with
/// Shift added (consoles report some shifted characters without Shift).
bool chord_matches(const KeyChord& chord, const term::KeyEvent& key);

/// Whether `key` is the second press that a pending panic question waits for.
bool answers_panic_question(const App& app, const term::KeyEvent& key);

/// The quote line's hint for a binding: "C-S-B:buy×2" for a Ctrl+Shift+B limit_buy of
/// quantity 2.7; an action it does not know shows as written.
std::string hotkey_hint(const HotkeyBinding& binding);

/// Offers a main-screen key press to the configured bindings; the first match acts.
void handle_hotkey(App& app, const term::KeyEvent& key);

}  // namespace velquor::app

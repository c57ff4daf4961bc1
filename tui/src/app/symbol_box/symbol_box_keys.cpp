/*
 * Turns key presses into edits of the symbol box: typing and erasing change the text and schedule
 * a search, arrows move the pick, and Enter or Esc closes the box. The matches come from the
 * search code, so Enter must also work before an answer is there.
 */
#include "app/symbol_box/symbol_box_keys.hpp"

#include "app/active_symbol.hpp"
#include "app/symbol_box/symbol_search.hpp"
#include "app/text_input.hpp"

namespace velquor::app {
namespace {

using term::Key;

void close_box(App& app) {
    app.symbol_box.clear();
    app.mode = Mode::Main;
}

void type_character(App& app, char32_t ch) {
    // Control characters and DEL never enter the text.
    if (ch < U' ' || ch == U'\x7f') {
        return;
    }
    // Only ASCII letters are raised, so `m` becomes `M` and other characters stay as typed.
    if (ch >= U'a' && ch <= U'z') {
        ch = ch - U'a' + U'A';
    }
    append_utf8(app.symbol_box.text, ch);
    schedule_search(app);
}

void erase_character(App& app) {
    if (app.symbol_box.text.empty()) {
        return;
    }
    pop_utf8(app.symbol_box.text);
    schedule_search(app);
}

void move_pick(SymbolBox& box, bool up) {
    const std::size_t count = box.matches.size();
    if (count == 0) {
        return;
    }
    // Adding `count - 1` steps back without going below zero: of 3 matches, up from 0 gives (0 +
    // 2) % 3 = 2.
    box.picked = up ? (box.picked + count - 1) % count : (box.picked + 1) % count;
}

// The picked match, or the typed text when nothing was found (yet).
std::string chosen_symbol(const SymbolBox& box) {
    // Also covers an empty list. A match without a name falls through to the typed text.
    if (box.picked < box.matches.size()) {
        if (const auto& name = box.matches[box.picked].name; name && !name->empty()) {
            return *name;
        }
    }
    return to_upper_ascii(trim(box.text));
}

void choose(App& app) {
    // Taken as a copy, because closing the box clears the text and matches it came from.
    const std::string symbol = chosen_symbol(app.symbol_box);
    if (symbol.empty()) {
        return;
    }
    close_box(app);
    choose_active_symbol(app, symbol);
}

}  // namespace

void open_symbol_box(App& app) {
    app.symbol_box.clear();
    app.mode = Mode::SymbolBox;
}

void handle_symbol_box_key(App& app, const term::KeyEvent& key) {
    switch (key.code.key) {
        case Key::Esc:
            close_box(app);
            return;
        case Key::Enter:
            choose(app);
            return;
        case Key::Char:
            type_character(app, key.code.ch);
            return;
        case Key::Backspace:
            erase_character(app);
            return;
        case Key::Up:
        case Key::Down:
            move_pick(app.symbol_box, key.code.key == Key::Up);
            return;
        default:
            return;
    }
}

}  // namespace velquor::app

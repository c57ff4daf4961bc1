/*
 * Turns a key press into a trade. `handle_hotkey` takes the first configured binding whose chord
 * matches the press, looks its action up in `kActions` and runs that entry on the active symbol;
 * an entry without a function goes to the panic key handler instead. Limit orders and half closes
 * first take a price from the quote for their side, then go out and leave the outcome in
 * `app.status`. `hotkey_hint` reads the same table, so the hint and the behaviour of an action are
 * kept in one place.
 */
#include "app/trading/hotkeys.hpp"

#include <cmath>

#include <fmt/format.h>

#include "app/number_format.hpp"
#include "app/trading/order_gate.hpp"
#include "app/trading/panic_keys.hpp"
#include "app/trading/position_close.hpp"
#include "app/trading/quote_price.hpp"

namespace velquor::app {
namespace {

using term::Key;
using term::KeyModifiers;

// The match is case-sensitive. One byte stands for itself, so "é", two bytes in UTF-8, fails the
// size test and then matches no name.
std::optional<term::KeyCode> named_key(std::string_view name) {
    if (name.size() == 1) {
        // Where `char` is signed, a byte above 127 would turn into a huge code point without this
        // cast.
        return term::KeyCode::character(static_cast<unsigned char>(name[0]));
    }
    static constexpr std::pair<std::string_view, Key> names[] = {
        {"Enter", Key::Enter}, {"Esc", Key::Esc}, {"Tab", Key::Tab}, {"Backspace", Key::Backspace},
        {"Up", Key::Up},       {"Down", Key::Down}, {"Left", Key::Left}, {"Right", Key::Right},
    };
    for (const auto& [text, key] : names) {
        if (name == text) {
            return term::KeyCode{key, 0};
        }
    }
    if (name == "Space") {
        return term::KeyCode::character(U' ');
    }
    return std::nullopt;
}

// Sent prices carry no floating-point noise beyond a tenth of a cent (10.05, not
// 10.049999999999999), so the order matches the price the status line shows.
double to_tick(double price) { return std::round(price * 10000.0) / 10000.0; }

// Holds the numbers once, so that the debug line and the status line cannot disagree about them.
struct Trade {
    OrderSide side;
    double quantity;
    double price;
};

// The status line for a priced order's outcome: "Buy AAPL ×1 @ 189.48 → …".
void report_priced(App& app, const std::string& symbol, const Trade& trade,
                   std::string_view label, const SendResult& sent) {
    if (const auto* blocked = std::get_if<Blocked>(&sent)) {
        app.status = blocked->text;
        return;
    }
    // `Blocked` returned above, so the variant must hold the broker's answer here.
    const auto& result = std::get<Result<std::string>>(sent);
    if (result) {
        app.status = fmt::format("{} {} ×{} @ {} → {}", label, symbol,
                                 whole_quantity(trade.quantity), format_price(trade.price),
                                 *result);
    } else {
        app.status = fmt::format("{} error: {}", label, result.error().display());
    }
}

void limit_order(App& app, const HotkeyBinding& binding, const std::string& symbol,
                 OrderSide side) {
    const auto reference = reference_price(app.state, symbol, side);
    if (!reference) {
        app.status = "No quote for " + symbol + " — press r";
        return;
    }
    // The offset is added for both sides, not mirrored: a sell at a bid of 10.00 with 0.05 goes
    // out at 10.05, a buy at an ask of 10.10 with -0.1 at 10.00. Rounding comes after the sum,
    // because the addition itself can bring in noise.
    const Trade trade{side, binding.quantity.value_or(1.0),
                      to_tick(*reference + binding.price_offset.value_or(0.0))};
    app_debug(fmt::format("hotkey {} {} x{} @ {}", binding.action, symbol, trade.quantity,
                          format_price(trade.price)));
    const SendResult sent =
        send_order(app, {symbol, trade.side, OrderKind::Limit, trade.quantity, trade.price});
    report_priced(app, symbol, trade, side == OrderSide::Buy ? "Buy" : "Sell", sent);
}

void close_half(App& app, const std::string& symbol) {
    const CloseRequest ask{symbol, CloseSize::Half};
    // The plan comes first because it tells the side, and the side decides which price to look up.
    const ClosePlan plan = close_plan_now(app, ask);
    // Checked before the quote, so a position that cannot be closed gives its own reason even when
    // there is no quote either.
    if (plan.hold) {
        app.status = held_text(symbol, *plan.hold, app);
        return;
    }
    const auto reference = reference_price(app.state, symbol, plan.side);
    if (!reference) {
        app.status = "No quote for " + symbol + " — press r";
        return;
    }
    const Trade trade{plan.side, plan.quantity, to_tick(*reference)};
    app_debug(fmt::format("hotkey close_half {} x{} @ {}", symbol, trade.quantity,
                          format_price(trade.price)));
    // The request names a half, not a number of shares; the planned quantity in `trade` serves the
    // log and the status line.
    const CloseResult closed = close_position(app, {symbol, CloseSize::Half, trade.price});
    if (const auto* hold = std::get_if<CloseHeld>(&closed)) {
        app.status = hold->text;
    } else if (const auto* blocked = std::get_if<Blocked>(&closed)) {
        // `CloseResult` is a different variant from `SendResult`, so the alternative is wrapped
        // again to share `report_priced`.
        report_priced(app, symbol, trade, "Close ½", SendResult(*blocked));
    } else if (const auto* answer = std::get_if<Result<std::string>>(&closed)) {
        report_priced(app, symbol, trade, "Close ½", SendResult(*answer));
        // Sized around the working exits: say so, or the quantity looks like a mistake.
        if (*answer && plan.covered > 0) {
            // Appends to the text that `report_priced` has just set, so it must come after that
            // call.
            app.status += fmt::format(" ({} already covered by working orders)",
                                      whole_quantity(plan.covered));
        }
    }
}

void close_whole_position(App& app, const std::string& symbol) {
    app_debug("hotkey close_position " + symbol);
    app.status = close_status(symbol, close_position(app, {symbol, CloseSize::Whole}));
}

}  // namespace

// Everything before the last '+' is read as modifiers and the rest as the key. "Ctrl+Alt+x" has
// its plus signs at 4 and 8, so the key starts at 9 and is "x".
std::optional<KeyChord> parse_key_chord(std::string_view text) {
    KeyChord chord;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            break;
        }
        const std::string_view piece = text.substr(start, plus - start);
        // Other pieces are skipped without an error: "Meta+Enter" parses as plain Enter and
        // "shift+A" as plain A.
        if (piece == "Shift") {
            chord.modifiers = chord.modifiers | KeyModifiers::Shift;
        } else if (piece == "Ctrl") {
            chord.modifiers = chord.modifiers | KeyModifiers::Ctrl;
        } else if (piece == "Alt") {
            chord.modifiers = chord.modifiers | KeyModifiers::Alt;
        }
        start = plus + 1;
    }
    // After a trailing '+' the rest is empty and names no key, so '+' itself cannot be bound.
    const auto code = named_key(text.substr(start));
    if (!code) {
        return std::nullopt;
    }
    chord.code = *code;
    return chord;
}

bool chord_matches(const KeyChord& chord, const term::KeyEvent& key) {
    // The tolerance goes one way: "Shift+A" fires on an 'A' reported without Shift, but "A" does
    // not fire on one reported with it.
    return chord.code == key.code && (chord.modifiers == key.modifiers ||
                                      chord.modifiers == (key.modifiers | KeyModifiers::Shift));
}

bool answers_panic_question(const App& app, const term::KeyEvent& key) {
    const auto& pending = app.panic_pending;
    if (!pending) {
        return false;
    }
    const auto chord = parse_key_chord(pending->key);
    return chord && chord_matches(*chord, key);
}

namespace {

// What a binding's action does and how the quote line names it: one table serves both.
struct HotkeyAction {
    std::string_view name;
    std::string (*hint)(const HotkeyBinding& binding);
    /// Acts on the active symbol; empty for the panic keys, which act on the whole account.
    void (*act)(App& app, const HotkeyBinding& binding, const std::string& symbol);
};

std::int64_t shares(const HotkeyBinding& binding) {
    // Falls back to 1 as `limit_order` does, so the two defaults must change together.
    return binding.quantity ? whole_quantity(*binding.quantity) : 1;
}

// A null `act` is what sends an action to `handle_panic_key`, so a new symbol action needs a
// function here.
constexpr HotkeyAction kActions[] = {
    {"limit_buy", [](const HotkeyBinding& b) { return fmt::format("buy×{}", shares(b)); },
     [](App& app, const HotkeyBinding& b, const std::string& symbol) {
         limit_order(app, b, symbol, OrderSide::Buy);
     }},
    {"limit_sell", [](const HotkeyBinding& b) { return fmt::format("sell×{}", shares(b)); },
     [](App& app, const HotkeyBinding& b, const std::string& symbol) {
         limit_order(app, b, symbol, OrderSide::Sell);
     }},
    {"close_half", [](const HotkeyBinding&) { return std::string("½close"); },
     [](App& app, const HotkeyBinding&, const std::string& symbol) { close_half(app, symbol); }},
    {"close_position", [](const HotkeyBinding&) { return std::string("close"); },
     [](App& app, const HotkeyBinding&, const std::string& symbol) {
         close_whole_position(app, symbol);
     }},
    {"cancel_all", [](const HotkeyBinding&) { return std::string("cancel_all"); }, nullptr},
    {"flatten", [](const HotkeyBinding&) { return std::string("flatten"); }, nullptr},
};

// The pointer leads into a static table and stays valid for the whole run.
const HotkeyAction* action_named(std::string_view name) {
    for (const HotkeyAction& action : kActions) {
        if (action.name == name) {
            return &action;
        }
    }
    return nullptr;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Steps past the inserted text so that it is not searched again. `from` must not be empty,
        // or the loop would never end.
        at += to.size();
    }
    return text;
}

}  // namespace

std::string hotkey_hint(const HotkeyBinding& binding) {
    std::string key = replace_all(binding.key, "Shift+", "S-");
    key = replace_all(std::move(key), "Alt+", "M-");
    key = replace_all(std::move(key), "Ctrl+", "C-");
    const HotkeyAction* action = action_named(binding.action);
    return key + ":" + (action ? action->hint(binding) : binding.action);
}

void handle_hotkey(App& app, const term::KeyEvent& key) {
    const HotkeyBinding* binding = nullptr;
    // Key texts are parsed again on each press, so a changed binding list takes effect at once.
    for (const HotkeyBinding& candidate : app.config.hotkeys) {
        const auto chord = parse_key_chord(candidate.key);
        if (chord && chord_matches(*chord, key)) {
            binding = &candidate;
            break;
        }
    }
    if (binding == nullptr) {
        return;
    }
    const HotkeyAction* action = action_named(binding->action);
    // Comes before the symbol check because the panic keys act on the whole account and need no
    // active symbol.
    if (action && !action->act) {
        handle_panic_key(app, *binding);
        return;
    }
    // Comes before the unknown-action check, so without a symbol even a misspelt action reports
    // the missing symbol.
    if (!app.active_symbol) {
        app.status = "No active symbol — navigate to a position or order first";
        return;
    }
    if (action == nullptr) {
        app.status = "Unknown hotkey action: " + binding->action;
        return;
    }
    action->act(app, *binding, *app.active_symbol);
}

}  // namespace velquor::app

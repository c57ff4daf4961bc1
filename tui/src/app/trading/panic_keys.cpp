/*
 * Turns two presses of a panic key into one round of cancels and closes, summed up in the status
 * line. A press arrives in handle_panic_key, which either runs act or hands over to
 * ask_for_confirmation; app.panic_pending links the two presses. act sends the cancels first and
 * the closes second, and both steps write into one Tally that summary turns into text. A close
 * that must wait for cancels does not finish here: close_position leaves it in app.pending_closes
 * for the main loop.
 */
#include "app/trading/panic_keys.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/orders/order_list.hpp"
#include "app/trading/account_sight.hpp"
#include "app/trading/order_gate.hpp"
#include "app/trading/position_close.hpp"

namespace velquor::app {
namespace {

// The question in ask_for_confirmation spells out "3 s" as plain text, so a change here must be
// made there too.
constexpr auto kConfirmWindow = std::chrono::seconds(3);

// What one confirmed press did. act starts a fresh one each time, so counts do not carry over
// between presses.
struct Tally {
    int closing = 0;
    int cancelling = 0;
    std::vector<std::string> skipped;
    std::vector<std::string> errors;
    /// Why no position was closed: the account cannot be seen.
    std::optional<std::string> blind;
};

// Logs each failure in full, because summary shows at most the first one and may only point to the
// debug log.
void note_error(Tally& tally, std::string text) {
    app_debug(text);
    tally.errors.push_back(std::move(text));
}

// The positions flatten closes: the ledger's, fills since the snapshot counted; none while the
// account cannot be seen.
std::vector<std::string> open_symbols(const App& app) {
    if (account_sight(app).blind) {
        return {};
    }
    return app.state.ledger.open_symbols();
}

// Positions the table still shows that fills have closed: flatten names them as still
// closing, so it does not read as if it ignored a position on screen.
std::vector<std::string> settling_symbols(const App& app) {
    if (account_sight(app).blind) {
        return {};
    }
    return app.state.ledger.settling_symbols();
}

void cancel_working(App& app, Tally& tally) {
    const std::string account_id = app.state.current_account_id().value_or("");
    for (const std::string& key : app.state.ledger.cancellable()) {
        // Only a cancel the broker took is noted in the ledger. A refused one leaves the order
        // counted as working, so a close that replaces it keeps waiting.
        if (const auto result = app.broker->cancel_order(account_id, key)) {
            ++tally.cancelling;
            app.state.ledger.note_cancel_sent(key, app.services.now());
        } else {
            note_error(tally, fmt::format("panic cancel of order {} failed: {}", key,
                                          result.error().display()));
        }
    }
}

// Cancels first, then closes what is held: a symbol whose orders are still being cancelled
// is closed by the main loop once they have finished.
void close_open(App& app, Tally& tally) {
    // Checked here as well as in open_symbols: the empty list alone would read as "0 closing"
    // without a reason. The cancels have already gone out by now.
    if (const auto blind = account_sight(app).blind) {
        tally.blind = blind;
        return;
    }
    tally.skipped = settling_symbols(app);
    for (const std::string& symbol : open_symbols(app)) {
        // No limit price is needed, since a whole close sent as an order is a market order.
        const CloseResult closed = close_position(
            app, CloseRequest{symbol, CloseSize::Whole, std::nullopt, MarketClose::AsFallback, true});
        if (const auto* held = std::get_if<CloseHeld>(&closed)) {
            // An earlier close still under way is no failure, so the symbol joins the skipped
            // ones. Flat is passed over in silence: the position is gone, which is what flatten
            // wants.
            if (held->reason == CloseHold::InFlight) {
                tally.skipped.push_back(symbol);
            } else if (held->reason != CloseHold::Flat) {
                note_error(tally, fmt::format("panic close of {} failed: {}", symbol, held->text));
            }
        } else if (const auto* blocked = std::get_if<Blocked>(&closed)) {
            note_error(tally, fmt::format("panic close of {} failed: {}", symbol, blocked->text));
        } else if (std::holds_alternative<CloseDeferred>(closed)) {
            // Counted as closing although no close has gone out yet. If it fails later, the
            // pending close writes its own status line.
            ++tally.closing;
        } else if (const auto& result = std::get<Result<std::string>>(closed); result) {
            ++tally.closing;
        } else {
            note_error(tally, fmt::format("panic close of {} failed: {}", symbol,
                                          result.error().display()));
        }
    }
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts) {
        // The separator goes in front of a text once something has been written, so the list gets
        // no trailing comma.
        out += (out.empty() ? "" : ", ") + text;
    }
    return out;
}

// Builds the line from left to right and leaves out parts with nothing to say. Two deferred closes
// behind two refused cancels give "Flatten: 2 closing, 0 cancelling, 2 errors (see debug log)".
std::string summary(const App& app, std::string_view label, const Tally& tally, bool flatten) {
    std::string text = fmt::format("{}: ", label);
    if (flatten) {
        text += fmt::format("{} closing, ", tally.closing);
    }
    text += fmt::format("{} cancelling", tally.cancelling);
    if (!tally.skipped.empty()) {
        text += fmt::format(", {} skipped ({} still closing)", tally.skipped.size(),
                            joined(tally.skipped));
    }
    if (tally.blind) {
        text += ", no closes: " + *tally.blind;
    }
    const std::size_t errors = tally.errors.size();
    if (errors == 0) {
        return text;
    }
    const char* noun = errors == 1 ? "error" : "errors";
    // Without a debug log the status line is the only place the trader can read what failed.
    if (app.services.debug_log_open && app.services.debug_log_open()) {
        return text + fmt::format(", {} {} (see debug log)", errors, noun);
    }
    // One error reads ", 1 error: text"; with two it is ", 2 errors, first: text".
    return text + fmt::format(", {} {}{} {}", errors, noun, errors == 1 ? ":" : ", first:",
                              tally.errors.front());
}

void act(App& app, bool flatten) {
    app_debug(flatten ? "panic flatten" : "panic cancel_all");
    Tally tally;
    cancel_working(app, tally);
    if (flatten) {
        close_open(app, tally);
    }
    app.status = summary(app, flatten ? "Flatten" : "Cancel all", tally, flatten);
}

void ask_for_confirmation(App& app, const HotkeyBinding& binding, bool flatten) {
    const AccountSight sight = account_sight(app);
    if (sight.switching) {
        app.status = "Blocked: " + *sight.blind;  // the orders known are the old account's
        return;
    }
    const std::size_t orders = app.state.ledger.cancellable().size();
    // Settling positions are counted too, as they are still on screen, though flatten will list
    // them as skipped. While the account cannot be seen both lists are empty and only orders
    // count.
    const std::size_t positions =
        flatten ? open_symbols(app).size() + settling_symbols(app).size() : 0;
    // With nothing to act on no question is stored, so a second press asks afresh instead of
    // confirming.
    if (orders == 0 && positions == 0) {
        if (sight.blind) {
            app.status = (flatten ? "Cannot flatten: " : "Cannot cancel all: ") + *sight.blind;
        } else {
            app.status = flatten ? "Nothing to flatten" : "No working orders to cancel";
        }
        return;
    }
    const std::string question =
        flatten ? fmt::format("Press {} again within 3 s to flatten {} positions and cancel {} "
                              "orders",
                              binding.key, positions, orders)
                : fmt::format("Press {} again within 3 s to cancel {} orders", binding.key,
                              orders);
    // The account is kept so that a switch between the presses voids the confirmation, and the
    // question so that void_panic_question can tell whether the status line still shows it.
    app.panic_pending =
        PanicConfirmation{binding.action, binding.key, app.services.now() + kConfirmWindow,
                          app.state.current_account_id().value_or(""), question};
    app.status = question;
}

}  // namespace

void void_panic_question(App& app) {
    if (!app.panic_pending) {
        return;
    }
    // A newer message in the status line is left alone; only the question itself is replaced.
    if (app.status == app.panic_pending->question) {
        app.status = app.panic_pending->action == "flatten" ? "Flatten not confirmed"
                                                            : "Cancel all not confirmed";
    }
    app.panic_pending.reset();
}

void handle_panic_key(App& app, const HotkeyBinding& binding) {
    const bool flatten = binding.action == "flatten";
    const auto& pending = app.panic_pending;
    // Action, key, time and account must all match. The limit is inclusive: a press exactly 3 s
    // after the first still confirms.
    const bool confirmed = pending && pending->action == binding.action &&
                           pending->key == binding.key && app.services.now() <= pending->until &&
                           pending->account == app.state.current_account_id().value_or("");
    // Must come after confirmed is worked out, because pending is a reference to this same field.
    // Clearing it before acting makes a third press start over.
    app.panic_pending.reset();
    if (confirmed) {
        act(app, flatten);
    } else {
        ask_for_confirmation(app, binding, flatten);
    }
}

}  // namespace velquor::app

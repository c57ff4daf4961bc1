#include "app/trading/panic_keys.hpp"

#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/orders/order_list.hpp"
#include "app/trading/order_gate.hpp"
#include "app/trading/position_close.hpp"

namespace velquor::app {
namespace {

constexpr auto kConfirmWindow = std::chrono::seconds(3);

std::vector<const Position*> open_positions(const App& app) {
    std::vector<const Position*> open;
    for (const Position& position : app.state.positions) {
        if (position.quantity.value_or(0.0) != 0 && position.symbol) {
            open.push_back(&position);
        }
    }
    return open;
}

struct Tally {
    int closing = 0;
    int cancelling = 0;
    std::vector<std::string> skipped;
    std::vector<std::string> errors;
};

void note_error(Tally& tally, std::string text) {
    app_debug(text);
    tally.errors.push_back(std::move(text));
}

void cancel_working(App& app, Tally& tally) {
    const std::string account_id = app.state.current_account_id().value_or("");
    std::vector<std::string> keys;
    for (const Order* order : working_orders(app)) {
        if (const auto& key = order_key(*order); key && !key->empty()) {
            keys.push_back(*key);
        }
    }
    for (const std::string& key : keys) {
        if (const auto result = app.broker->cancel_order(account_id, key)) {
            ++tally.cancelling;
            app.position_tracker.note_cancel_sent(key, app.services.now());
        } else {
            note_error(tally, fmt::format("panic cancel of order {} failed: {}", key,
                                          result.error().display()));
        }
    }
}

void close_open(App& app, Tally& tally) {
    // Copied first: the state's list is not ours to hold while the broker is called.
    std::vector<Position> positions;
    for (const Position* position : open_positions(app)) {
        positions.push_back(*position);
    }
    for (const Position& position : positions) {
        const std::string& symbol = *position.symbol;
        const CloseResult closed = close_position(app, position, CloseSize::Whole, std::nullopt,
                                                  MarketClose::AsFallback);
        if (std::holds_alternative<CloseHeld>(closed)) {
            tally.skipped.push_back(symbol);
        } else if (const auto* blocked = std::get_if<Blocked>(&closed)) {
            note_error(tally, fmt::format("panic close of {} failed: {}", symbol, blocked->text));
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
        out += (out.empty() ? "" : ", ") + text;
    }
    return out;
}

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
    const std::size_t errors = tally.errors.size();
    if (errors == 0) {
        return text;
    }
    const char* noun = errors == 1 ? "error" : "errors";
    // Without a debug log the status line is the only place the trader can read what failed.
    if (app.services.debug_log_open && app.services.debug_log_open()) {
        return text + fmt::format(", {} {} (see debug log)", errors, noun);
    }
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
    const std::size_t orders = working_orders(app).size();
    const std::size_t positions = flatten ? open_positions(app).size() : 0;
    if (orders == 0 && positions == 0) {
        app.status = flatten ? "Nothing to flatten" : "No working orders to cancel";
        return;
    }
    const std::string question =
        flatten ? fmt::format("Press {} again within 3 s to flatten {} positions and cancel {} "
                              "orders",
                              binding.key, positions, orders)
                : fmt::format("Press {} again within 3 s to cancel {} orders", binding.key,
                              orders);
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
    if (app.status == app.panic_pending->question) {
        app.status = app.panic_pending->action == "flatten" ? "Flatten not confirmed"
                                                            : "Cancel all not confirmed";
    }
    app.panic_pending.reset();
}

void handle_panic_key(App& app, const HotkeyBinding& binding) {
    const bool flatten = binding.action == "flatten";
    const auto& pending = app.panic_pending;
    const bool confirmed = pending && pending->action == binding.action &&
                           pending->key == binding.key && app.services.now() <= pending->until &&
                           pending->account == app.state.current_account_id().value_or("");
    app.panic_pending.reset();
    if (confirmed) {
        act(app, flatten);
    } else {
        ask_for_confirmation(app, binding, flatten);
    }
}

}  // namespace velquor::app

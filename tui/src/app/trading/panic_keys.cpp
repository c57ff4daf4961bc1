#include "app/trading/panic_keys.hpp"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/orders/order_list.hpp"
#include "app/trading/order_gate.hpp"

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
    int errors = 0;
};

void cancel_working(App& app, Tally& tally) {
    const std::string account_id = app.state.current_account_id().value_or("");
    for (const Order* order : working_orders(app)) {
        const auto& key = order_key(*order);
        if (!key || key->empty()) {
            continue;
        }
        if (const auto result = app.broker->cancel_order(account_id, *key)) {
            ++tally.cancelling;
        } else {
            ++tally.errors;
            app_debug(fmt::format("panic cancel of order {} failed: {}", *key,
                                  result.error().display()));
        }
    }
}

std::string position_code(const Position& position) {
    if (position.uid) {
        return *position.uid;
    }
    if (position.position_key && position.position_key->position_code) {
        return *position.position_key->position_code;
    }
    return {};
}

// The IBKR backend has no close of its own; a market order for the opposite side does it.
Result<std::string> close_one(App& app, const Position& position) {
    const std::string& symbol = *position.symbol;
    if (app.broker->broker_name() != "ibkr") {
        return app.broker->close_position(position_code(position), symbol);
    }
    const double held = *position.quantity;
    const SendResult sent = send_order(app, {symbol, held > 0 ? OrderSide::Sell : OrderSide::Buy,
                                             OrderKind::Market, std::fabs(held)});
    if (const auto* blocked = std::get_if<Blocked>(&sent)) {
        return fail(CoreError::configuration(blocked->text));
    }
    return std::get<Result<std::string>>(sent);
}

void close_open(App& app, Tally& tally) {
    // Copied first: a close may change nothing in the state now, but the list is not ours.
    std::vector<Position> positions;
    for (const Position* position : open_positions(app)) {
        positions.push_back(*position);
    }
    for (const Position& position : positions) {
        if (const auto result = close_one(app, position)) {
            ++tally.closing;
        } else {
            ++tally.errors;
            app_debug(fmt::format("panic close of {} failed: {}", *position.symbol,
                                  result.error().display()));
        }
    }
}

std::string summary(std::string_view label, const Tally& tally, bool flatten) {
    std::string text = fmt::format("{}: ", label);
    if (flatten) {
        text += fmt::format("{} closing, ", tally.closing);
    }
    text += fmt::format("{} cancelling", tally.cancelling);
    if (tally.errors > 0) {
        text += fmt::format(", {} {} (see debug log)", tally.errors,
                            tally.errors == 1 ? "error" : "errors");
    }
    return text;
}

void act(App& app, bool flatten) {
    app_debug(flatten ? "panic flatten" : "panic cancel_all");
    Tally tally;
    cancel_working(app, tally);
    if (flatten) {
        close_open(app, tally);
    }
    app.status = summary(flatten ? "Flatten" : "Cancel all", tally, flatten);
}

void ask_for_confirmation(App& app, const HotkeyBinding& binding, bool flatten) {
    const std::size_t orders = working_orders(app).size();
    const std::size_t positions = flatten ? open_positions(app).size() : 0;
    if (orders == 0 && positions == 0) {
        app.status = flatten ? "Nothing to flatten" : "No working orders to cancel";
        return;
    }
    app.panic_pending =
        PanicConfirmation{binding.action, binding.key, app.services.now() + kConfirmWindow};
    app.status =
        flatten ? fmt::format("Press {} again within 3 s to flatten {} positions and cancel {} "
                              "orders",
                              binding.key, positions, orders)
                : fmt::format("Press {} again within 3 s to cancel {} orders", binding.key,
                              orders);
}

}  // namespace

bool is_panic_action(std::string_view action) {
    return action == "cancel_all" || action == "flatten";
}

void handle_panic_key(App& app, const HotkeyBinding& binding) {
    const bool flatten = binding.action == "flatten";
    const auto& pending = app.panic_pending;
    const bool confirmed = pending && pending->action == binding.action &&
                           pending->key == binding.key && app.services.now() <= pending->until;
    app.panic_pending.reset();
    if (confirmed) {
        act(app, flatten);
    } else {
        ask_for_confirmation(app, binding, flatten);
    }
}

}  // namespace velquor::app

/*
 * Turns one key press on the main screen into a change of selection, focus, mode or connection, or
 * into a request to the broker. Built-in keys are matched first, and what is left goes to the
 * hotkeys if a broker is held. Row commands act on the focused table, unless the watchlist has the
 * focus, which is kept in a flag of its own. Broker requests are made during the key press, and
 * their outcome is told through the app's status text.
 */
#include "app/main_screen/main_screen.hpp"

#include "app/account_switcher/account_switcher.hpp"
#include "app/history_window.hpp"
#include "app/montage/watchlist_keys.hpp"
#include "app/trading/hotkeys.hpp"
#include "app/trading/account_sight.hpp"
#include "app/trading/position_close.hpp"
#include "app/order_entry/order_entry.hpp"
#include "app/symbol_box/symbol_box_keys.hpp"

namespace velquor::app {
namespace {

using term::Key;

std::size_t focused_rows(const App& app) {
    return app.orders_focused ? app.seen_orders.size() : app.state.positions.size();
}

// Has to choose by the same flag as focused_rows, or an index would be worked out from one table's
// size and stored in the other's view.
TableView& focused_view(App& app) {
    return app.orders_focused ? app.orders_view : app.positions_view;
}

void move_up(App& app) {
    const std::size_t rows = focused_rows(app);
    if (rows == 0) {
        return;
    }
    TableView& view = focused_view(app);
    // No selection counts as row 0, so both wrap to the last row: with 3 rows the result is 2. The
    // return on zero rows keeps rows - 1 from underflowing.
    view.selected = (!view.selected || *view.selected == 0) ? rows - 1 : *view.selected - 1;
}

void move_down(App& app) {
    const std::size_t rows = focused_rows(app);
    if (rows == 0) {
        return;
    }
    TableView& view = focused_view(app);
    // No selection counts as row 0, so the first press lands on row 1 of 3, while a single row
    // gives (0 + 1) % 1 = 0. Zero rows must not get here, as the remainder would be undefined.
    view.selected = (view.selected.value_or(0) + 1) % rows;
}

void switch_focus(App& app) {
    const bool to_orders = !app.orders_focused;
    TableView& next = to_orders ? app.orders_view : app.positions_view;
    const std::size_t rows = to_orders ? app.seen_orders.size() : app.state.positions.size();
    // A selection made earlier is kept, and an empty table stays without one.
    if (!next.selected && rows > 0) {
        next.selected = 0;
    }
    app.orders_focused = to_orders;
}

// With the montage Tab goes positions → orders → watchlist → positions, passing over a
// folded watchlist; without it, it switches between the two tables.
void cycle_focus(App& app) {
    if (!app.config.montage) {
        switch_focus(app);
        return;
    }
    if (app.montage.watchlist_focused) {
        // orders_focused keeps its value while the watchlist has the focus. If it is still set,
        // the focus came from the orders, and switch_focus moves it on to the positions.
        app.montage.watchlist_focused = false;
        if (app.orders_focused) {
            switch_focus(app);
        }
        return;
    }
    if (app.orders_focused && app.montage.shown.watchlist) {
        focus_watchlist(app);
        return;
    }
    switch_focus(app);
}

void move(App& app, bool up) {
    // Asked first, because orders_focused still names a table while the watchlist has the focus.
    if (app.montage.watchlist_focused) {
        move_in_watchlist(app, up);
    } else if (up) {
        move_up(app);
    } else {
        move_down(app);
    }
}

void open_config(App& app) {
    if (app.services.credentials != nullptr) {
        // The form is filled anew at each opening, which drops edits that were not saved. Without
        // a credentials store it opens as it was left.
        app.config_form = fill_config_form(app.config, *app.services.credentials);
    }
    app.mode = Mode::ConfigEdit;
}

void open_switcher(App& app) {
    if (app.state.accounts.empty()) {
        app.status = "No accounts available";
        return;
    }
    if (const auto current = app.state.current_account_id()) {
        // Row 0 is the fallback when the current account is not in the list. With no current
        // account at all the earlier index stays.
        app.switcher_index = 0;
        for (std::size_t i = 0; i < app.state.accounts.size(); ++i) {
            if (app.state.accounts[i].id == *current) {
                app.switcher_index = i;
                break;
            }
        }
    }
    app.mode = Mode::AccountSwitch;
}

void connect(App& app) {
    if (app.reconnect.next && !app.connecting) {
        // The planned attempt, due now: the pass that follows starts it and no other.
        app.reconnect.next = app.services.now();
        return;
    }
    if (app.broker || app.connecting) {
        app.status = "Already connected — press d to disconnect";
        return;
    }
    start_connect(app);
}

void disconnect(App& app) {
    // Between two reconnect attempts nothing is held, yet there is something to stop.
    if (!app.broker && !app.connecting && !app.reconnect.active()) {
        app.status = "Not connected";
        return;
    }
    drop_connection(app);
}

std::string current_account_or_empty(const App& app) {
    return app.state.current_account_id().value_or("");
}

void close_selected_position(App& app) {
    const std::size_t row = app.positions_view.selected.value_or(0);
    // Covers an empty table as well as a selection left beyond the end of a list that has shrunk.
    if (row >= app.state.positions.size()) {
        app.status = "No position selected — use ↑↓ to select";
        return;
    }
    const auto symbol = position_symbol(app.state.positions[row]);
    if (!symbol) {
        app.status = "No symbol for position";
        return;
    }
    app.status = close_status(*symbol, close_position(app, {*symbol, CloseSize::Whole}));
}

void cancel_selected_order(App& app) {
    // The selected row counts in the sorted list on display, not in the order of seen_orders.
    const auto& sorted = orders_shown(app).sorted;
    const std::size_t row = app.orders_view.selected.value_or(0);
    if (row >= sorted.size()) {
        app.status = "No order selected — use ↑↓ to select";
        return;
    }
    const Order& order = *sorted[row];
    // The status is dereferenced below without a check, so is_finished_status must be false for an
    // order that has none.
    if (is_finished_status(order.status)) {
        app.status = "Order already " + *order.status;
        return;
    }
    const std::string account_id = current_account_or_empty(app);
    const auto& key = order_key(order);
    if (!key || key->empty()) {
        app.status = "No order ID";
        return;
    }
    if (const AccountSight sight = account_sight(app); sight.switching) {
        app.status = "Blocked: " + *sight.blind;  // the order shown is the old account's
        return;
    }
    const std::string order_id = *key;
    const auto result = app.broker->cancel_order(account_id, order_id);
    // Only a cancel that the broker call accepted is noted; a failed call leaves the ledger as it
    // was.
    if (result) {
        app.state.ledger.note_cancel_sent(order_id, app.services.now());
    }
    app.status =
        result ? "Cancelling " + order_id : "Cancel error: " + result.error().display();
}

void close_or_cancel(App& app) {
    if (app.montage.watchlist_focused) {
        app.status = "Nothing to close or cancel in the watchlist";
    } else if (app.orders_focused) {
        cancel_selected_order(app);
    } else {
        close_selected_position(app);
    }
}

// Commands that need a broker; without one they only say so.
bool needs_broker(App& app) {
    if (app.broker) {
        return true;
    }
    app.status = "Not connected";
    return false;
}

// The positions and open orders as the broker has them now. A backend whose stream holds the
// lists answers its fetches with empty lists: its stream's lists stay.
bool refetch_lists(App& app) {
    if (app.broker->capabilities().lists_from_stream) {
        return true;
    }
    const std::string account_id = current_account_or_empty(app);
    auto positions = app.broker->fetch_positions();
    if (!positions) {
        app.state.apply(event::PositionsUnknown{account_id, "the positions request failed"});
        app.status = "Refresh error: " + positions.error().display();
        return false;
    }
    // Applied before the orders are fetched, so new positions stay even if that second request
    // fails.
    app.state.apply(event::Positions{account_id, std::move(*positions)});
    auto orders = app.broker->fetch_open_orders();
    if (!orders) {
        app.state.ledger.on_orders_unknown("the open orders request failed");
        app.status = "Refresh error: " + orders.error().display();
        return false;
    }
    // The log has to read the list before it is moved into the event below.
    if (app.order_logger) {
        app.order_logger->log(account_id, *orders);
    }
    app.state.apply(event::Orders{account_id, std::move(*orders)});
    app.state.ledger.on_open_orders_fetched();
    // Reads the orders from the state, so it must come after they have been applied there.
    remember_orders(app, app.state.orders, app.services.now());
    return true;
}

}  // namespace

// Uses the broker without a check, so the caller must make sure that one is held.
void refresh(App& app) {
    if (!refetch_lists(app)) {
        return;
    }
    const auto [from, to] = history_window(app.services.now());
    // A failed history request goes to the debug log only, and the status still says "Refreshed"
    // because the lists did arrive.
    if (auto history = app.broker->request_order_history(from, to); !history) {
        app_debug("request_order_history failed: " + history.error().display());
    }
    app.status = "Refreshed";
}

// Modifiers are not looked at for the built-in keys, so Ctrl+q quits just like q. Letters are
// matched by case: X is not x and falls through to the hotkeys.
bool handle_main_key(App& app, const term::KeyEvent& key) {
    const bool is_char = key.code.key == Key::Char;
    // Zero for a key that is not a character, so that none of the letter comparisons below can
    // match it.
    const char32_t ch = is_char ? key.code.ch : 0;
    if (key.code.key == Key::Up || ch == U'k') {
        move(app, true);
    } else if (key.code.key == Key::Down || ch == U'j') {
        move(app, false);
    } else if (key.code.key == Key::Tab) {
        cycle_focus(app);
    } else if (app.config.montage && (ch == U'+' || ch == U'-')) {
        if (ch == U'+') {
            add_to_watchlist(app);
        } else {
            remove_from_watchlist(app);
        }
    } else if (key.code.key == Key::Esc) {
        open_config(app);
    } else if (ch == U'a') {
        if (needs_broker(app)) {
            open_switcher(app);
        }
    } else if (ch == U'b' || ch == U's') {
        // No needs_broker here: without a broker, order entry gives its own message, which names
        // the key to connect.
        open_order_entry(app, ch == U'b' ? OrderSide::Buy : OrderSide::Sell);
    } else if (ch == U'c') {
        connect(app);
    } else if (ch == U'd') {
        disconnect(app);
    } else if (ch == U'r') {
        if (needs_broker(app)) {
            refresh(app);
        }
    } else if (ch == U'x') {
        if (needs_broker(app)) {
            close_or_cancel(app);
        }
    } else if (ch == U'q') {
        return true;
    } else if (ch == U'/' && app.config.montage) {
        // Without the montage this key, like + and -, matches nothing here and can reach the
        // hotkeys.
        open_symbol_box(app);
    } else if (app.broker) {
        handle_hotkey(app, key);
    }
    return false;
}

}  // namespace velquor::app

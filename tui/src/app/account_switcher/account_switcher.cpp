/*
 * Handles keys while the account list is open: arrows or j and k move the highlight, Esc or q
 * closes, Enter switches. A switch must first pass the live-account check and then be accepted by
 * the broker. After that the remembered orders are dropped, and the new account's data is either
 * fetched here or left to the event stream, depending on the broker's capabilities. The order
 * history is requested last.
 */
#include "app/account_switcher/account_switcher.hpp"

#include "app/history_window.hpp"

namespace velquor::app {
namespace {

using term::Key;

// An account whose paper flag is unknown counts as live, so it needs allow_live just as a known
// live one does.
bool live_trading_allowed(const App& app, const AccountInfo& account) {
    return (app.config.account && app.config.account->allow_live) ||
           account.paper_money.value_or(false);
}

// A backend whose events never report a switch: the switch is ours to apply, and the new
// account's positions and open orders ours to fetch (its order stream sends changes only), so
// that nothing goes on deciding by the old account's. Until they have come, the account's
// picture says it does not know them.
void take_switch(App& app, const std::string& account_id) {
    app.state.apply(event::AccountSwitched{account_id});
    if (auto positions = app.broker->fetch_positions()) {
        app.state.apply(event::Positions{account_id, std::move(*positions)});
    } else {
        app_debug("fetch_positions after switch failed: " + positions.error().display());
        app.state.apply(event::PositionsUnknown{account_id, "the positions request failed"});
    }
    auto orders = app.broker->fetch_open_orders();
    if (!orders) {
        app_debug("fetch_open_orders after switch failed: " + orders.error().display());
        app.state.ledger.on_orders_unknown("the open orders request failed");
        return;
    }
    // Logged before the list is moved into the event below.
    if (app.order_logger) {
        app.order_logger->log(account_id, *orders);
    }
    app.state.apply(event::Orders{account_id, std::move(*orders)});
    app.state.ledger.on_open_orders_fetched();
    remember_orders(app, app.state.orders, app.services.now());
}

void switch_to_highlighted(App& app) {
    if (!app.broker || app.switcher_index >= app.state.accounts.size()) {
        return;
    }
    // A copy, so that the id stays usable whatever applying events does to the accounts list.
    const AccountInfo account = app.state.accounts[app.switcher_index];
    if (!live_trading_allowed(app, account)) {
        // Returning here leaves the switcher open, so another account can be picked at once.
        app.status = "Blocked: " + account.id +
                     " is a live account (enable allow_live to trade live)";
        return;
    }
    if (const auto result = app.broker->switch_account(account.id); result) {
        // Cleared only once the broker has accepted; after a failed switch the old account's
        // orders stay remembered.
        app.seen_orders.clear();
        app.switched_account = account.id;
        app.pending_closes.clear();
        app.status = "Switching to " + account.id;
        if (!app.broker->capabilities().reports_account_switch) {
            take_switch(app, account.id);
        } else if (app.state.current_account_id() != account.id) {
            app.switch_pending = account.id;  // until the stream reports it
        }
        const auto [from, to] = history_window(app.services.now());
        // A failure is only logged, since the switch itself has already happened.
        if (auto history = app.broker->request_order_history(from, to); !history) {
            app_debug("request_order_history after switch failed: " +
                      history.error().display());
        }
    } else {
        app.status = "Switch error: " + result.error().display();
    }
    // Reached after a broker error too, with the error left in the status.
    app.mode = Mode::Main;
}

}  // namespace

void handle_switch_key(App& app, const term::KeyEvent& key) {
    const std::size_t count = app.state.accounts.size();
    const char32_t ch = key.code.key == Key::Char ? key.code.ch : 0;
    if (key.code.key == Key::Esc || ch == U'q') {
        app.mode = Mode::Main;
    } else if (key.code.key == Key::Up || ch == U'k') {
        // With three accounts, Up from 0 goes to 2 and Down from 2 to 0. An empty list is left
        // alone, as count - 1 would wrap and % count would divide by zero.
        if (count > 0) {
            app.switcher_index = app.switcher_index == 0 ? count - 1 : app.switcher_index - 1;
        }
    } else if (key.code.key == Key::Down || ch == U'j') {
        if (count > 0) {
            app.switcher_index = (app.switcher_index + 1) % count;
        }
    } else if (key.code.key == Key::Enter) {
        switch_to_highlighted(app);
    }
}

}  // namespace velquor::app

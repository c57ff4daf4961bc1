#include "app/account_switcher/account_switcher.hpp"

#include "app/history_window.hpp"

namespace velquor::app {
namespace {

using term::Key;

bool live_trading_allowed(const App& app, const AccountInfo& account) {
    return (app.config.account && app.config.account->allow_live) ||
           account.paper_money.value_or(false);
}

// A backend whose events never report a switch: the switch is ours to apply, and the new
// account's positions ours to fetch, so that nothing goes on deciding by the old account's.
void take_switch(App& app, const std::string& account_id) {
    app.state.apply(event::AccountSwitched{account_id});
    app.position_tracker.on_account_switch(true);
    auto positions = app.broker->fetch_positions();
    if (!positions) {
        app_debug("fetch_positions after switch failed: " + positions.error().display());
        return;  // the poller's next snapshot brings them
    }
    app.state.apply(event::Positions{account_id, std::move(*positions)});
    app.position_tracker.on_positions(app.state.positions, app.seen_orders);
}

void switch_to_highlighted(App& app) {
    if (!app.broker || app.switcher_index >= app.state.accounts.size()) {
        return;
    }
    const AccountInfo account = app.state.accounts[app.switcher_index];
    if (!live_trading_allowed(app, account)) {
        app.status = "Blocked: " + account.id +
                     " is a live account (enable allow_live to trade live)";
        return;
    }
    if (const auto result = app.broker->switch_account(account.id); result) {
        app.seen_orders.clear();
        app.switched_account = account.id;
        app.status = "Switching to " + account.id;
        if (!app.broker->capabilities().reports_account_switch) {
            take_switch(app, account.id);
        }
        const auto [from, to] = history_window(app.services.now());
        if (auto history = app.broker->request_order_history(from, to); !history) {
            app_debug("request_order_history after switch failed: " +
                      history.error().display());
        }
    } else {
        app.status = "Switch error: " + result.error().display();
    }
    app.mode = Mode::Main;
}

}  // namespace

void handle_switch_key(App& app, const term::KeyEvent& key) {
    const std::size_t count = app.state.accounts.size();
    const char32_t ch = key.code.key == Key::Char ? key.code.ch : 0;
    if (key.code.key == Key::Esc || ch == U'q') {
        app.mode = Mode::Main;
    } else if (key.code.key == Key::Up || ch == U'k') {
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

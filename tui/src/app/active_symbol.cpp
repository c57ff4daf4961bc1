#include "app/active_symbol.hpp"

#include <optional>

namespace velquor::app {

namespace {

std::optional<std::string> row_symbol(const App& app, const std::vector<const Order*>& sorted) {
    if (app.orders_focused) {
        if (app.orders_view.selected && *app.orders_view.selected < sorted.size()) {
            return sorted[*app.orders_view.selected]->instrument;
        }
        return std::nullopt;
    }
    if (app.positions_view.selected && *app.positions_view.selected < app.state.positions.size()) {
        return app.state.positions[*app.positions_view.selected].symbol;
    }
    return std::nullopt;
}

// The quotes on screen with `symbol` active, `symbol` last: with the montage the watchlist's
// too, asked for together so a backend that keeps only the most recent lines (IBKR) keeps
// the watchlist's however many other symbols the trader went through.
std::vector<std::string> shown_quotes(const App& app, const std::string& symbol) {
    std::vector<std::string> symbols;
    if (app.config.montage) {
        for (const auto& listed : app.watchlist) {
            if (listed != symbol) {
                symbols.push_back(listed);
            }
        }
    }
    symbols.push_back(symbol);
    return symbols;
}

// The montage shows one symbol's book and prints: the new one's replace the old one's.
void move_montage_subscriptions(App& app, const std::string& symbol) {
    if (!app.config.montage || !app.broker) {
        return;
    }
    std::vector<std::string> released;
    if (app.active_symbol && *app.active_symbol != symbol) {
        released.push_back(*app.active_symbol);
    }
    (void)app.broker->subscribe_depth({symbol}, released);
    (void)app.broker->subscribe_time_and_sale({symbol}, released);
}

void activate(App& app, const std::string& symbol) {
    app_debug("active symbol → " + symbol);
    if (app.broker) {
        (void)app.broker->subscribe_quotes(shown_quotes(app, symbol));
    }
    move_montage_subscriptions(app, symbol);
    app.active_symbol = symbol;
}

}  // namespace

void follow_active_symbol(App& app, const std::vector<const Order*>& sorted) {
    const std::optional<std::string> candidate = row_symbol(app, sorted);
    if (app.active_symbol_chosen) {
        if (candidate == app.row_symbol_seen) {
            return;  // the row has not moved since the trader chose
        }
        app.active_symbol_chosen = false;
    }
    app.row_symbol_seen = candidate;
    if (!candidate || candidate == app.active_symbol) {
        return;
    }
    activate(app, *candidate);
}

void choose_active_symbol(App& app, const std::string& symbol) {
    app.active_symbol_chosen = true;
    if (symbol != app.active_symbol) {
        activate(app, symbol);
    }
}

void subscribe_shown_symbols(App& app) {
    if (!app.broker) {
        return;
    }
    if (!app.active_symbol) {
        if (app.config.montage && !app.watchlist.empty()) {
            (void)app.broker->subscribe_quotes(app.watchlist);
        }
        return;
    }
    (void)app.broker->subscribe_quotes(shown_quotes(app, *app.active_symbol));
    if (app.config.montage) {
        (void)app.broker->subscribe_depth({*app.active_symbol}, {});
        (void)app.broker->subscribe_time_and_sale({*app.active_symbol}, {});
    }
}

}  // namespace velquor::app

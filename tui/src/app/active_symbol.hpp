#pragma once

#include <string>
#include <vector>

#include "app/app.hpp"

namespace velquor::app {

/// The main loop's step: the active symbol follows the selected row (an order's instrument
/// while the orders table has the focus, else the position's symbol). A symbol the trader
/// chose stays active until the selected row's symbol changes.
void follow_active_symbol(App& app, const std::vector<const Order*>& sorted);

/// Makes `symbol` active by the trader's choice (symbol box, watchlist): hotkeys and the order
/// popup act on it as on a selected row's symbol.
void choose_active_symbol(App& app, const std::string& symbol);

/// A new session has no market-data subscriptions: asks again for what is shown (the active
/// symbol's quote and, with the montage, its book, its prints and the watchlist's quotes).
void subscribe_shown_symbols(App& app);

}  // namespace velquor::app

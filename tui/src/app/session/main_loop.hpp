#pragma once

#include <vector>

#include "app/app.hpp"
#include "app/active_symbol.hpp"

namespace velquor::app {

/// Everything a pass does before drawing, in order: pick up a connection result, drain the
/// event channel (journal first, then state), remember orders, repair selections, follow
/// the active symbol. Never waits. Returns the orders as the screen shows them.
const OrderView& prepare_pass(App& app);

/// The first step alone: installs a finished connection attempt, if any.
void take_connection_result(App& app);

/// The second step alone: applies every waiting event.
void drain_events(App& app);

/// Keeps each table's selection on the item it was on (an order by its key, a position by
/// its symbol) when the rows move; a selection whose item is gone stays inside its table, and
/// the switcher inside the account list. `sorted` are the orders as the table shows them.
void repair_selections(App& app, const std::vector<const Order*>& sorted);

}  // namespace velquor::app

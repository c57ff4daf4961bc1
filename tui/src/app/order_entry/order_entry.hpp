#pragma once

#include "app/app.hpp"
#include "term/key_event.hpp"

namespace velquor::app {

/// b / s on the main screen: opens the order popup pre-filled from the selected row or the
/// active symbol and its quote.
void open_order_entry(App& app, OrderSide side);

/// One key press while the order popup is open.
void handle_order_key(App& app, const term::KeyEvent& key);

}  // namespace velquor::app

#pragma once

#include "app/app.hpp"
#include "term/key_event.hpp"

namespace velquor::app {

/// One key press on the main screen; true means quit.
bool handle_main_key(App& app, const term::KeyEvent& key);

/// The refresh command: positions, open orders and the day's order history.
void refresh(App& app);

}  // namespace velquor::app

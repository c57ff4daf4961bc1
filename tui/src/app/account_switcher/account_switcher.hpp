#pragma once

#include "app/app.hpp"
#include "term/key_event.hpp"

namespace velquor::app {

/// One key press while the account switcher is open.
void handle_switch_key(App& app, const term::KeyEvent& key);

}  // namespace velquor::app

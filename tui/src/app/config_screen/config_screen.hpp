#pragma once

#include "app/app.hpp"
#include "term/key_event.hpp"

namespace velquor::app {

/// One key press while the configuration popup is open.
void handle_config_key(App& app, const term::KeyEvent& key);

/// The next field in the focus cycle of `broker_type`, or the previous one with `backwards`.
int next_config_field(BrokerType broker_type, int field, bool backwards);

}  // namespace velquor::app

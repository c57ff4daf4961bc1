#pragma once

#include "app/app.hpp"
#include "term/key_event.hpp"

namespace velquor::app {

/// `/` on the main screen with the montage: opens an empty symbol box.
void open_symbol_box(App& app);

/// One key press while the symbol box is open.
void handle_symbol_box_key(App& app, const term::KeyEvent& key);

}  // namespace velquor::app

#pragma once

#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"

namespace velquor::app {

/// Draws the whole screen from `app`: the main screen and, outside `Mode::Main`, its popup.
/// `version` is the program's version text. Only the two table views' scroll offsets change
/// (and the derived order view, when the remembered orders changed).
void draw_screen(App& app, std::string_view version, term::Frame& frame);

}  // namespace velquor::app

#pragma once

#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"

namespace velquor::app {

/// Draws the whole screen from `app`: the main screen and, outside `Mode::Main`, its popup.
/// `sorted` is the orders table's list for this pass; `version` the program's version text.
/// Only the two table views' scroll offsets change.
void draw_screen(App& app, const std::vector<const Order*>& sorted, std::string_view version,
                 term::Frame& frame);

}  // namespace velquor::app

#pragma once

#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/text.hpp"

namespace velquor::app {

/// The order entry popup's six lines.
std::vector<term::Line> order_entry_lines(const App& app);

/// Draws the order entry popup: 86 wide (less on a narrow console), 8 high.
void draw_order_entry(const App& app, term::Frame& frame);

}  // namespace velquor::app

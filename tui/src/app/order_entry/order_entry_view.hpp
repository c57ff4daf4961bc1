#pragma once

#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/text.hpp"

namespace velquor::app {

/// The order entry popup's lines: six, seven with the montage (its types take two lines).
std::vector<term::Line> order_entry_lines(const App& app);

/// Draws the order entry popup: 86 wide (less on a narrow console), two more than its lines
/// high.
void draw_order_entry(const App& app, term::Frame& frame);

}  // namespace velquor::app

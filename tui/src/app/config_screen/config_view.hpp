#pragma once

#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/text.hpp"

namespace velquor::app {

/// The configuration popup's twelve lines.
std::vector<term::Line> config_lines(const App& app);

/// Draws the configuration popup: 66 wide, 16 high.
void draw_config(const App& app, term::Frame& frame);

}  // namespace velquor::app

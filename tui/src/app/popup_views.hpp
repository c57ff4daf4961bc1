#pragma once

#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/text.hpp"

namespace velquor::app {

/// The order entry popup's six lines.
std::vector<term::Line> order_entry_lines(const App& app);

/// The account switcher's lines for an inner area of `rows` lines: accounts, then the help.
std::vector<term::Line> account_switcher_lines(const App& app, std::size_t rows);

/// The configuration popup's twelve lines.
std::vector<term::Line> config_lines(const App& app);

/// Draws the popup of `app.mode` over the main screen (nothing in `Mode::Main`).
void draw_popup(const App& app, term::Frame& frame);

}  // namespace velquor::app

#pragma once

#include <cstddef>
#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/text.hpp"

namespace velquor::app {

/// The symbol box's lines for an inner width of `width` cells: the typed text, a message line
/// (a search error, "searching…", "no matches" or the keys) and one line per match, the
/// picked one highlighted across the width.
std::vector<term::Line> symbol_box_lines(const App& app, std::size_t width);

/// Draws the symbol box: 60 wide (less on a narrow console), 12 high.
void draw_symbol_box(const App& app, term::Frame& frame);

}  // namespace velquor::app

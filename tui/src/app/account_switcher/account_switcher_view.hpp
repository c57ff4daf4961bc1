#pragma once

#include <cstddef>
#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/text.hpp"

namespace velquor::app {

/// The account switcher's lines for an inner area of `rows` lines: accounts, then the help.
std::vector<term::Line> account_switcher_lines(const App& app, std::size_t rows);

/// Draws the account switcher: 50 wide, as high as the accounts plus 4 (up to the console).
void draw_account_switcher(const App& app, term::Frame& frame);

}  // namespace velquor::app

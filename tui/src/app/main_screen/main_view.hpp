#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/text.hpp"

namespace velquor::app {

/// The main screen's five rows: header, money panel, quote line, tables, footer.
void draw_main_view(App& app, std::string_view version, term::Frame& frame);

term::Line header_line(const App& app);
term::Line quote_line(const App& app);
term::Line footer_line(const App& app);

/// The time column's text: the hh:mm:ss part of a long ISO-8601 stamp, short texts whole.
std::string order_time_cell(const Order& order);

}  // namespace velquor::app

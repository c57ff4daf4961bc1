#pragma once

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/rect.hpp"

namespace velquor::app {

/// The chart panel: the active symbol's prices of the last `chart_minutes` minutes as a
/// braille line, its high at the top right and its low at the bottom right. The line is
/// plotted again only when the window's points or the panel's size change
/// (`app.montage.chart`); other passes copy the rows kept from the last plot.
void draw_chart(App& app, const term::Rect& area, term::Frame& frame);

}  // namespace velquor::app

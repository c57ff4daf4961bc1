#pragma once

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/rect.hpp"

namespace velquor::app {

/// The watchlist panel: one row per symbol of `app.watchlist` with its bid, ask, last price
/// and change from the session's first price. The last price and the change are Green
/// above that first price, Red below it and White at it. Titled and bordered as the tables
/// are (Cyan with "— Tab:switch" while focused); the selected row is highlighted as theirs.
/// Writes only the watchlist view's scroll offset.
void draw_watchlist(App& app, const term::Rect& area, term::Frame& frame);

}  // namespace velquor::app

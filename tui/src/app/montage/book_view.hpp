#pragma once

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/rect.hpp"

namespace velquor::app {

/// The Level 2 panel: the active symbol's book from the account state, bids on the left and
/// asks on the right, best first, up to the configured depth levels. Each level shows its
/// price, its size, the venue when the side is wide enough, and a bar of the size summed
/// from the best level down, scaled to the larger of the two sides' totals. The best level
/// of each side is highlighted.
void draw_book(const App& app, const term::Rect& area, term::Frame& frame);

}  // namespace velquor::app

#pragma once

#include "app/app.hpp"
#include "term/frame.hpp"
#include "term/rect.hpp"

namespace velquor::app {

/// The time-and-sales panel: the active symbol's latest prints, newest on top, up to the
/// configured tape rows: local time, price, size and exchange. A print at or above the ask
/// is Green, at or below the bid Red, between them White, against no known quote Gray.
void draw_tape(const App& app, const term::Rect& area, term::Frame& frame);

}  // namespace velquor::app

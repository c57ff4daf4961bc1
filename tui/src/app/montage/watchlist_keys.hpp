#pragma once

#include "app/app.hpp"

namespace velquor::app {

/// Tab from the orders table with the montage: the watchlist takes the focus. With no row
/// selected yet, the active symbol's row is selected when it is listed.
void focus_watchlist(App& app);

/// ↑ or ↓ in the focused watchlist: the row above or below (wrapping; with none selected ↓
/// selects the first row and ↑ the last) is selected and its symbol becomes active by the
/// trader's choice. Nothing happens in an empty watchlist.
void move_in_watchlist(App& app, bool up);

/// `+`: the active symbol joins the end of the watchlist for this session and, when
/// connected, its quote is subscribed. The status line says what happened.
void add_to_watchlist(App& app);

/// `-`: the selected row of the focused watchlist, else the active symbol, leaves the
/// watchlist for this session. The status line says what happened.
void remove_from_watchlist(App& app);

}  // namespace velquor::app

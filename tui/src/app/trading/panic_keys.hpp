#pragma once


#include "config/config.hpp"

namespace velquor::app {

struct App;

/// A press of a panic binding. The first press only says in the status line what a second
/// press of the same key within 3 s will do; that second press cancels every working order
/// of the current account ("cancel_all"), then, for "flatten", closes every open position
/// (the broker's close where it has one, else a market order for the opposite side, through
/// the risk guard). One status line sums up; each failure gets a debug line.
void handle_panic_key(App& app, const HotkeyBinding& binding);

/// Drops a pending panic question (another key, a popup, a switch came first); a status line
/// still asking it says it was not confirmed.
void void_panic_question(App& app);

}  // namespace velquor::app

#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/app.hpp"

namespace velquor::app {

/// The event stream of the held broker ended (`reason` as the backend gave it). Marks the
/// header and, without automatic reconnection, says in the status line how to reconnect;
/// with it (`reconnect` in the `tui` table), plans the next attempt (the first in 1 s unless
/// a reconnect's stream ended within its first minute) for the account that was current. Only
/// the first call after a connect counts.
void note_stream_end(App& app, std::string reason);

/// Once a pass: counts down to the planned reconnect attempt in the status line and starts
/// it when due (the dead connection is released first; the screen the trader is on stays).
/// Ends the reconnection once a reconnect's stream has stayed up for a minute.
void follow_reconnect(App& app);

/// The next moment `follow_reconnect` has something to do by the clock alone: the countdown's
/// next step or the attempt, or the end of a steady reconnect's schedule; none otherwise.
std::optional<std::chrono::system_clock::time_point> reconnect_due(const App& app);

/// A connect attempt failed: while reconnecting, plans the next one after twice the last
/// pause (1, 2, 4 … 30 s).
void plan_next_reconnect(App& app);

}  // namespace velquor::app

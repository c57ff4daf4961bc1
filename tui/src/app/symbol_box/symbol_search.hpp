#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "app/app.hpp"

namespace velquor::app {

/// How long the text must stay unchanged before it is searched.
inline constexpr auto kSearchSettle = std::chrono::milliseconds(250);

/// How many matches of an answer the box keeps.
inline constexpr std::size_t kShownMatches = 8;

/// The text changed: what was found or asked for the old one is dropped, and a search for
/// the new one (unless blank) is due `kSearchSettle` from now.
void schedule_search(App& app);

/// When the box's pending search is due, if one is: an idle main loop sleeps no longer.
std::optional<std::chrono::system_clock::time_point> search_due(const App& app);

/// The main loop's step while the box is open: takes the running search's answer, and starts
/// the due search on a background thread. Never waits.
void follow_symbol_search(App& app);

}  // namespace velquor::app

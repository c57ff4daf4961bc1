#pragma once

#include <chrono>

#include "app/app.hpp"

namespace velquor::app {

/// The longest an idle main loop sleeps, news or not: a bound on anything the clock changes
/// that the loop was not told of.
inline constexpr std::chrono::seconds kLongestSleep{10};

/// How long a main loop with a wake-up wired may sleep after a pass when no key and no news
/// come: until the first moment something on screen changes by the clock alone (the reconnect
/// countdown, STALE, the end of a steady reconnect's schedule, the chart's window, the
/// symbol box's debounced search), at most
/// `kLongestSleep`; zero when that moment has come.
std::chrono::milliseconds idle_wait(const App& app);

}  // namespace velquor::app

#pragma once

// The montage's part in the main loop: the first price of each quote applied, and the chart's
// window moving with the clock.
#include <chrono>
#include <optional>

#include "app/app.hpp"

namespace velquor::app {

/// With the montage, when the chart as last drawn loses its oldest point by the clock alone.
std::optional<std::chrono::system_clock::time_point> chart_due(const App& app);

/// Once a pass: asks for a draw once the chart's window has moved past its oldest point, which
/// no event announces.
void follow_chart_clock(App& app);

/// With the montage, remembers the first price of `symbol`'s quote as the account state now
/// holds it (see `FirstPrices`).
void note_first_price(App& app, const std::string& symbol);

}  // namespace velquor::app

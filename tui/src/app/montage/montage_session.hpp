#pragma once

// The montage's part in the main loop: the limits of each account state installed, and the
// first price of each quote applied.
#include "app/app.hpp"

namespace velquor::app {

/// With the montage, the account state keeps `tape_rows` prints per symbol and
/// `chart_minutes` of chart prices, and stamps prices that carry no time with the
/// application's clock. Called for every state the application installs; without the
/// montage nothing changes.
void apply_montage_limits(App& app);

/// With the montage, remembers the first price of `symbol`'s quote as the account state now
/// holds it (see `FirstPrices`).
void note_first_price(App& app, const std::string& symbol);

}  // namespace velquor::app

#pragma once

#include "app/app.hpp"

namespace velquor::app {

/// With the montage, the account state keeps `tape_rows` prints per symbol and
/// `chart_minutes` of chart prices, and stamps prices that carry no time with the
/// application's clock. Called for every state the application installs; without the
/// montage nothing changes.
void apply_montage_limits(App& app);

}  // namespace velquor::app

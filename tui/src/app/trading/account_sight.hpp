#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"

namespace velquor::app {

/// What the trading path can see of the current account now.
struct AccountSight {
    /// Why its positions or working orders cannot be trusted ("waiting for A2's positions",
    /// "positions of A1 not known (stream ended)"); nothing when they can.
    std::optional<std::string> blind;
    /// A switch is under way: nothing may be sent or cancelled in the old account's name.
    bool switching = false;
};

/// Whether the current account's positions and orders can be trusted: they have arrived (or,
/// where the stream holds them, the stream brought them), no switch is under way, and the
/// stream is live.
AccountSight account_sight(const App& app);

/// Once a pass, before anything decides: orders the live stream did not show although it went
/// on delivering count as refused. While the stream is not live nothing expires: it could not
/// have shown them.
void follow_ledger(App& app);

}  // namespace velquor::app

#pragma once

#include <optional>
#include <string>
#include <variant>

#include "app/app.hpp"
#include "app/trading/close_plan.hpp"
#include "app/trading/order_gate.hpp"

namespace velquor::app {

/// How a whole close goes out on a broker without a close of its own.
enum class MarketClose {
    /// Asked of the broker all the same, which says it cannot.
    Never,
    /// As a market order for the opposite side.
    AsFallback,
};

/// A close that was held back, and the status line that says why.
struct CloseHeld {
    CloseHold reason;
    std::string text;
};

/// A whole close that replaces working orders on its side: their cancels went out and the
/// close follows, from the main loop, once they have finished (see `follow_pending_closes`).
struct CloseDeferred {
    int cancels_sent = 0;
};

/// What became of a close: held back, refused by the guard, deferred behind the cancels of the
/// orders it replaces, or the broker's answer.
using CloseResult = std::variant<CloseHeld, Blocked, CloseDeferred, Result<std::string>>;

/// What a close is asked with.
struct CloseRequest {
    std::string symbol;
    CloseSize size = CloseSize::Whole;
    /// Prices a half close (required for one).
    std::optional<double> limit_price{};
    MarketClose market = MarketClose::Never;
    /// Asked by flatten (the texts of a deferred close say so).
    bool flatten = false;
};

/// The one way a position is closed (`x` on a position, the close hotkeys, flatten), planned
/// from the account's ledger (`plan_close`): nothing goes out while the account cannot be
/// seen, while an earlier close of the symbol has not finished, or while a fill the positions
/// do not show would size it wrong. A whole close replaces the working orders on its side
/// (cancels first, the close once they finished); a half close is sized around them. It
/// passes the guard as a close. Needs a broker.
CloseResult close_position(App& app, const CloseRequest& request);

/// The plan `close_position` would follow for `request` now.
ClosePlan close_plan_now(const App& app, const CloseRequest& request);

/// Once a pass: sends the pending whole closes whose replaced orders have finished, and gives
/// up (saying why in the status line) on those still waiting at their deadline, or whose
/// account is no longer current.
void follow_pending_closes(App& app);

/// The earliest deadline of a pending close, for the main loop's sleep.
std::optional<std::chrono::system_clock::time_point> pending_close_due(const App& app);

/// How long a whole close waits for the orders it replaces and for the positions.
inline constexpr auto kPendingCloseLimit = std::chrono::seconds(10);

/// The status line for a whole close: "Closing {symbol}", "Close error: …", the guard's
/// refusal or why it was held back.
std::string close_status(const std::string& symbol, const CloseResult& result);

/// Why a close of `symbol` is held back, for the status line ("Close of AAPL skipped: …").
std::string held_text(const std::string& symbol, CloseHold reason, const App& app);

}  // namespace velquor::app

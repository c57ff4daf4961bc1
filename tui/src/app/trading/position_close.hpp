#pragma once

#include <string>
#include <variant>

#include "app/app.hpp"
#include "app/position_tracker.hpp"
#include "app/trading/order_gate.hpp"

namespace velquor::app {

/// How much of a position a close takes.
enum class CloseSize {
    /// All of it: the broker's own close where it has one, else a market order.
    Whole,
    /// Half of it (at least 1), as a limit order at the quote it trades against.
    Half,
};

/// How a whole close goes out on a broker without a close of its own.
enum class MarketClose {
    /// Asked of the broker all the same, which says it cannot.
    Never,
    /// As a market order for the opposite side.
    AsFallback,
};

/// A close that was held back because an earlier one has not settled.
struct CloseHeld {
    CloseHold reason;
};

/// What became of a close: held back, refused by the guard, or the broker's answer.
using CloseResult = std::variant<CloseHeld, Blocked, Result<std::string>>;

/// The one way a position is closed (`x` on a position, the close hotkeys, flatten). A close
/// never goes out while an earlier close of the symbol, or a fill the positions do not show
/// yet, is pending: a second close would reverse the position. It passes the guard as a
/// close, so only what goes beyond the position is judged as new risk. `limit_price` prices a
/// half close (required for one). Needs a broker.
CloseResult close_position(App& app, const Position& position, CloseSize size,
                           std::optional<double> limit_price = std::nullopt,
                           MarketClose market = MarketClose::Never);

/// The ticket that closes `size` of `position` (a market order for a whole close).
OrderTicket closing_ticket(const Position& position, CloseSize size,
                           std::optional<double> limit_price);

/// The status line for a whole close: "Closing {symbol}", "Close error: …", the guard's
/// refusal or why it was held back.
std::string close_status(const std::string& symbol, const CloseResult& result);

/// "Close of AAPL skipped: …", for the status line.
std::string held_text(const std::string& symbol, CloseHold reason);

}  // namespace velquor::app

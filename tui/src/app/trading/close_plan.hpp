#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/order_ticket.hpp"
#include "state/account_ledger.hpp"

namespace velquor::app {

/// How much of a position a close takes.
enum class CloseSize {
    /// All of it: the broker's own close where it has one, else a market order.
    Whole,
    /// Half of it (at least 1), as a limit order at the quote it trades against.
    Half,
};

/// Why a close of a position must not go out now.
enum class CloseHold {
    /// The account's positions or working orders cannot be trusted now.
    Blind,
    /// Nothing is held.
    Flat,
    /// An earlier close of the symbol has not finished.
    InFlight,
    /// A fill on the symbol has arrived that the positions do not show yet; a close sized
    /// from them could take the position through zero.
    UnreportedFill,
    /// A half close: the working exit orders already cover the whole position.
    Covered,
};

/// What a close of one symbol does now, decided from the account's ledger alone.
struct ClosePlan {
    /// The position held: the snapshot and the fills seen since.
    double held = 0;
    /// The side that takes it towards zero.
    OrderSide side = OrderSide::Sell;
    std::optional<CloseHold> hold;
    /// A whole close replaces the working orders on its side (a resting half close, a
    /// protective stop): these are cancelled first, and the close follows once they finish.
    std::vector<std::string> cancel_first;
    /// Orders on its side it must wait for: cancelled but not finished, or sent and not shown.
    bool awaiting_orders = false;
    /// What the close sends when it sizes itself (a market or limit order).
    double quantity = 0;
    /// A half close: the open quantity of the working exit orders, which it is sized around.
    double covered = 0;

    /// The close waits for orders on its side before it can go.
    bool deferred() const { return !cancel_first.empty() || awaiting_orders; }
};

/// The plan for closing `size` of `symbol`. `sized_by_us`: the close is an order whose
/// quantity comes from the ledger (not the broker's own close of whatever it holds).
/// `blind`: why the account cannot be seen now (stream not live, lists unknown), if so.
/// `every_side`: a flatten's close, which waits for every order of the symbol to finish (an
/// opening order filling after the close would leave a position), not only those on its side.
ClosePlan plan_close(const AccountLedger& ledger, const std::string& symbol, CloseSize size,
                     bool sized_by_us, const std::optional<std::string>& blind,
                     bool every_side = false);

}  // namespace velquor::app

#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/orders/order_list.hpp"
#include "model/order.hpp"
#include "model/order_ticket.hpp"
#include "model/position.hpp"

namespace velquor::app {

/// Why a close of a position must not go out now.
enum class CloseHold {
    /// A close sent earlier has not yet shown in the positions, nor been seen to fail.
    InFlight,
    /// A fill on the symbol has arrived that the positions do not show yet.
    UnreportedFill,
};

/// What the trading path knows of the current account's positions beyond the last snapshot:
/// the fills seen since it, the closes sent and not yet settled, and whether the account's
/// positions have arrived at all. Positions can lag fills by seconds (a polled backend), so
/// every position-based decision counts `position` rather than the snapshot alone.
/// Owned by the main thread.
class PositionTracker {
public:
    using Clock = std::chrono::system_clock;

    /// How long a close may stay unseen (no working order, no fill on its symbol) before it
    /// counts as refused by the broker.
    static constexpr auto kUnseenCloseLimit = std::chrono::seconds(3);

    /// A snapshot of the current account's positions was applied: every fill seen so far is
    /// in it, and a close whose symbol's quantity moved has settled.
    void on_positions(const std::vector<Position>& positions, const SeenOrders& seen);

    /// Orders arrived, before they are remembered in `seen`: notes which symbols filled more.
    void on_orders(const std::vector<Order>& orders, const SeenOrders& seen, Clock::time_point now);

    /// The current account changed: fills and closes of the old one no longer count. With
    /// `await_positions`, the new account's positions count as unknown until a snapshot comes.
    void on_account_switch(bool await_positions);

    /// Forgets everything (a connection ended or began).
    void reset();

    /// Whether a positions snapshot of the current account has arrived since the last switch.
    bool positions_known() const { return positions_known_; }

    /// The signed quantity filled in `symbol` by remembered orders of `account` (any account
    /// when empty) since the last snapshot.
    double fills_since_snapshot(const std::string& symbol, const SeenOrders& seen,
                                const std::string& account) const;

    /// The last snapshot's signed quantity in `symbol` plus the fills seen since.
    double position(const std::string& symbol, const std::vector<Position>& snapshot,
                    const SeenOrders& seen, const std::string& account) const;

    /// Why a close of `symbol` must wait, if it must. `working` are the current account's
    /// orders not finished.
    std::optional<CloseHold> close_hold(const std::string& symbol, const SeenOrders& seen,
                                        const std::vector<const Order*>& working,
                                        const std::string& account, Clock::time_point now);

    /// A close of `symbol` went out while the snapshot held `snapshot_quantity`.
    void note_close_sent(const std::string& symbol, double snapshot_quantity, Clock::time_point now);

    /// A cancel of the order `key` was accepted: for a moment the order no longer counts as
    /// working for the guard, although the broker has not yet reported it finished.
    void note_cancel_sent(const std::string& key, Clock::time_point now);

    /// Whether `note_cancel_sent` named `key` less than `kUnseenCloseLimit` ago.
    bool cancel_pending(const std::string& key, Clock::time_point now) const;

private:
    struct CloseInFlight {
        double snapshot_quantity = 0;
        Clock::time_point sent_at;
        /// The side that takes the position towards zero: only such orders may be the close.
        OrderSide side = OrderSide::Sell;
    };

    bool positions_known_ = true;
    /// Filled quantity of each remembered order when the last snapshot arrived, by order key.
    std::map<std::string, double> filled_at_snapshot_;
    std::map<std::string, CloseInFlight> closes_;
    std::map<std::string, Clock::time_point> last_fill_at_;
    std::map<std::string, Clock::time_point> cancels_sent_;
};

/// The signed quantity `position` holds (0 when absent).
double signed_quantity(const Position& position);

/// The snapshot's signed quantity in `symbol` (0 when it holds none).
double snapshot_quantity(const std::vector<Position>& positions, const std::string& symbol);

/// BUY… or SELL… by the order's side text; nothing for other texts.
std::optional<OrderSide> order_side(const Order& order);

/// The order's filled quantity (its own, else its first leg's; 0 when neither says).
double filled_quantity(const Order& order);

}  // namespace velquor::app

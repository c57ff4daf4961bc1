#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/order.hpp"
#include "model/order_ticket.hpp"
#include "model/position.hpp"

namespace velquor {

/// Where one order of the current account stands for the trading path.
enum class OrderStage {
    /// Placed by this application; the broker has not shown it yet.
    Sent,
    /// Shown by the broker and not finished.
    Working,
    /// Its cancel was accepted; the broker has not shown it finished yet, so it may still fill.
    CancelSent,
    /// Filled, cancelled, rejected or expired.
    Finished,
};

/// What a close asked for; a close order stays a close until it finishes.
enum class CloseKind { None, Half, Whole };

/// Why a part of the account's picture cannot be trusted, in words for the status line
/// ("not received yet", "the positions request failed").
struct Unknown {
    std::string why;
    bool operator==(const Unknown&) const = default;
};

/// One order of the current account as the trading path follows it.
struct OrderLife {
    std::string symbol;
    OrderSide side = OrderSide::Buy;
    double quantity = 0;
    /// Cumulative filled quantity: the most any version of the order showed.
    double filled = 0;
    /// The part of `filled` the last positions snapshot already holds.
    double filled_in_snapshot = 0;
    /// Open quantity as the broker last reported it.
    double open = 0;
    OrderStage stage = OrderStage::Working;
    CloseKind close = CloseKind::None;
    /// When its cancel was accepted.
    std::optional<std::chrono::system_clock::time_point> cancel_sent_at;

    /// Counts towards the working orders: shown or cancelled but not finished.
    bool live() const { return stage == OrderStage::Working || stage == OrderStage::CancelSent; }
    /// Signed fills the positions snapshot does not hold yet.
    double unsettled() const;

    bool operator==(const OrderLife&) const = default;
};

/// An order (or a close the broker makes itself) this application sent, not yet shown by the
/// broker. It counts as working on its side until its order shows or it counts as refused.
struct SentOrder {
    std::string symbol;
    OrderSide side = OrderSide::Buy;
    /// The ticket's quantity; for a broker's own close, the position's size when it was sent.
    double quantity = 0;
    CloseKind close = CloseKind::None;
    /// The broker closes the position itself; its order's quantity is the broker's to choose.
    bool by_broker = false;
    std::chrono::system_clock::time_point sent_at;

    bool operator==(const SentOrder&) const = default;
};

/// The one picture of the current account that every trading decision reads: the last
/// positions snapshot and whether it can be trusted, the fills seen since it (per order, by
/// cumulative quantity, so an order seen again never counts twice), every order's life from
/// sent to finished, and the closes in flight (orders sent as closes, until they finish).
/// `AccountState` feeds it from events; the order gate feeds it what it sends. Whether the
/// stream is live is the caller's to say when it decides. Owned by the main thread.
class AccountLedger {
public:
    using Clock = std::chrono::system_clock;

    /// How long after it was sent a sent order may stay unshown, while the stream goes on
    /// delivering, before it counts as refused or dropped by the broker.
    static constexpr auto kUnseenLimit = std::chrono::seconds(3);

    /// Where the account's positions and orders come from. `from_stream`: the stream sends
    /// the lists of the account the server has current, so a switch or a connection's first
    /// messages bring them; otherwise they are known only once fetched.
    void set_lists_from_stream(bool from_stream) { lists_from_stream_ = from_stream; }

    // Fed by `AccountState`, in the order events arrive.

    /// The current account is now `account` (absent: none). Everything of the previous
    /// account is forgotten; the new one's positions and orders are not known until they
    /// arrive (on a backend whose stream brings them, a switch brings them: they count as
    /// known and empty).
    void on_account(const std::optional<std::string>& account);
    /// A positions snapshot of the current account.
    void on_positions(const std::vector<Position>& positions);
    /// The current account's positions could not be read.
    void on_positions_unknown(std::string why);
    /// Orders of the current account (orders naming another account are ignored).
    void on_orders(const std::vector<Order>& orders);
    /// The current account's open orders as a whole (a fetch): they are known from now on.
    void on_open_orders_fetched();
    /// The current account's open orders could not be read.
    void on_orders_unknown(std::string why);
    /// Money figures of the current account arrived.
    void on_metrics() { metrics_fresh_ = true; }
    /// The lists the connection brought are the account's (a backend whose stream sends them).
    void assume_lists_known();

    // Fed by the trading path.

    /// `place_order` accepted `ticket`.
    void note_sent(const OrderTicket& ticket, CloseKind close, Clock::time_point now);
    /// The broker accepted a close of its own of `symbol`.
    void note_broker_close(const std::string& symbol, Clock::time_point now);
    /// The broker accepted the cancel of order `key`.
    void note_cancel_sent(const std::string& key, Clock::time_point now);
    /// Sent orders the broker has not shown although the stream delivered something
    /// `kUnseenLimit` or more after they were sent (`heard`: when it last did) count as
    /// refused: forgotten. A slow or silent server so never makes an order look refused. Call
    /// only while the stream is live.
    void expire_unshown(Clock::time_point heard);

    // What the decisions read.

    const std::optional<std::string>& account() const { return account_; }
    /// Why the positions cannot be trusted; nothing when they can.
    const std::optional<Unknown>& positions_unknown() const { return positions_unknown_; }
    /// Why the working orders cannot be trusted; nothing when they can.
    const std::optional<Unknown>& orders_unknown() const { return orders_unknown_; }
    /// Money figures arrived for the current account since it became current.
    bool metrics_fresh() const { return metrics_fresh_; }

    /// The snapshot's signed quantity in `symbol` plus the fills seen since.
    double position(const std::string& symbol) const;
    /// The snapshot's signed quantity in `symbol`.
    double snapshot_position(const std::string& symbol) const;
    /// Fills of `symbol` seen on orders that the positions snapshot does not hold yet.
    bool unsettled(const std::string& symbol) const;
    /// Symbols whose `position` is not zero, in name order.
    std::vector<std::string> open_symbols() const;
    /// Symbols the snapshot holds that fills since have taken to zero: closed, the positions
    /// not showing it yet. In name order.
    std::vector<std::string> settling_symbols() const;

    /// Open quantity on `side` of `symbol`: working orders (cancelled ones until they finish)
    /// and sent orders not yet shown.
    double working(const std::string& symbol, OrderSide side) const;
    /// Orders shown and not finished, by key (those being cancelled too).
    const std::map<std::string, OrderLife>& orders() const { return orders_; }
    /// Orders sent and not yet shown.
    const std::vector<SentOrder>& sent() const { return sent_; }
    /// Keys of the orders a cancel may still be sent for (shown, working, no cancel sent).
    std::vector<std::string> cancellable() const;
    /// A close of `symbol` of `kind` (or, with `CloseKind::None`, of any kind) that has not
    /// finished: sent and unshown, or shown and live.
    bool close_in_flight(const std::string& symbol, CloseKind kind = CloseKind::None) const;

    bool operator==(const AccountLedger&) const = default;

private:
    void forget();
    void track(const std::string& key, const Order& order);

    bool lists_from_stream_ = false;
    std::optional<std::string> account_;
    std::optional<Unknown> positions_unknown_ = Unknown{"not received yet"};
    std::optional<Unknown> orders_unknown_ = Unknown{"not received yet"};
    bool metrics_fresh_ = false;
    std::map<std::string, double> snapshot_;
    std::map<std::string, OrderLife> orders_;
    std::vector<SentOrder> sent_;
};

}  // namespace velquor

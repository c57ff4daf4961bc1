/*
 * Derives a position fresher than the last snapshot and decides whether a close has to wait. Each
 * snapshot stores what every remembered order had filled by then, and later fills are the
 * difference from that baseline. Callers pass in the remembered orders as `seen` and the time as
 * `now`. `on_orders` needs `seen` as it was before the new orders, and `close_hold` knows only
 * closes reported through `note_close_sent`.
 */
#include "app/position_tracker.hpp"

#include <algorithm>

namespace velquor::app {
namespace {

// An order without an account counts for any account.
bool belongs_to(const Order& order, const std::string& account) {
    return account.empty() || !order.account || *order.account == account;
}

double signed_fill(const Order& order, double quantity) {
    return order_side(order) == OrderSide::Sell ? -quantity : quantity;
}

}  // namespace

double signed_quantity(const Position& position) { return position.quantity.value_or(0.0); }

double snapshot_quantity(const std::vector<Position>& positions, const std::string& symbol) {
    double total = 0;
    for (const Position& position : positions) {
        if (position.symbol == symbol) {
            total += signed_quantity(position);
        }
    }
    return total;
}

std::optional<OrderSide> order_side(const Order& order) {
    if (!order.side) {
        return std::nullopt;
    }
    // Only the prefix matters, so `SELL_SHORT` is a sell too.
    if (order.side->starts_with("BUY")) {
        return OrderSide::Buy;
    }
    if (order.side->starts_with("SELL")) {
        return OrderSide::Sell;
    }
    return std::nullopt;
}

double filled_quantity(const Order& order) {
    // A reported 0 is an answer: the first leg is asked only when the order has no value of its
    // own.
    if (order.filled_quantity) {
        return *order.filled_quantity;
    }
    if (order.legs && !order.legs->empty() && order.legs->front().filled_quantity) {
        return *order.legs->front().filled_quantity;
    }
    return 0;
}

void PositionTracker::on_positions(const std::vector<Position>& positions,
                                   const SeenOrders& seen) {
    // Any change settles a close, even a partial one: sent at 100, a snapshot of 60 drops the
    // entry and one of 100 keeps it.
    std::erase_if(closes_, [&](const auto& entry) {
        return snapshot_quantity(positions, entry.first) != entry.second.snapshot_quantity;
    });
    // Cleared first, so orders no longer in `seen` leave no baseline behind.
    filled_at_snapshot_.clear();
    for (const auto& [key, remembered] : seen) {
        filled_at_snapshot_[key] = filled_quantity(remembered.order);
    }
    positions_known_ = true;
}

void PositionTracker::on_orders(const std::vector<Order>& orders, const SeenOrders& seen,
                                Clock::time_point now) {
    for (const Order& order : orders) {
        const auto& key = order_key(order);
        if (!key || !order.instrument) {
            continue;
        }
        // Taken from `seen`, else from the snapshot's baseline, else 0. Only a rise above it
        // stamps the time, so a repeated report does not.
        double before = 0;
        if (seen.contains(*key)) {
            before = filled_quantity(seen.at(*key).order);
        } else if (const auto it = filled_at_snapshot_.find(*key); it != filled_at_snapshot_.end()) {
            before = it->second;
        }
        if (filled_quantity(order) > before) {
            last_fill_at_[*order.instrument] = now;
        }
    }
}

void PositionTracker::on_account_switch(bool await_positions) {
    // Must come first, because it sets `positions_known_` back to true.
    reset();
    positions_known_ = !await_positions;
}

void PositionTracker::reset() { *this = PositionTracker{}; }

double PositionTracker::fills_since_snapshot(const std::string& symbol, const SeenOrders& seen,
                                             const std::string& account) const {
    double total = 0;
    for (const auto& [key, remembered] : seen) {
        const Order& order = remembered.order;
        if (order.instrument != symbol || !belongs_to(order, account)) {
            continue;
        }
        // 30 filled at the snapshot and 50 now give 20, or -20 for a sell. An order without a
        // baseline counts in full.
        const auto it = filled_at_snapshot_.find(key);
        const double before = it == filled_at_snapshot_.end() ? 0.0 : it->second;
        total += signed_fill(order, filled_quantity(order) - before);
    }
    return total;
}

double PositionTracker::position(const std::string& symbol, const std::vector<Position>& snapshot,
                                 const SeenOrders& seen, const std::string& account) const {
    return snapshot_quantity(snapshot, symbol) + fills_since_snapshot(symbol, seen, account);
}

std::optional<CloseHold> PositionTracker::close_hold(const std::string& symbol,
                                                     const SeenOrders& seen,
                                                     const std::vector<const Order*>& working,
                                                     const std::string& account,
                                                     Clock::time_point now) {
    if (const auto it = closes_.find(symbol); it != closes_.end()) {
        // Refers into `closes_`, so it must not be read once the entry is erased below.
        const auto& close = it->second;
        const bool order_working = std::ranges::any_of(working, [&](const Order* order) {
            return order->instrument == symbol && order_side(*order) == close.side;
        });
        const auto fill = last_fill_at_.find(symbol);
        const bool filled_since = fill != last_fill_at_.end() && fill->second >= close.sent_at;
        // Any one of the three keeps the hold. With none left the entry is erased, which is why
        // this method is not const.
        if (now - close.sent_at < kUnseenCloseLimit || order_working || filled_since) {
            return CloseHold::InFlight;
        }
        // Nothing of it ever showed: the broker refused or dropped it.
        closes_.erase(it);
    }
    // This is the net sum: a buy of 10 and a sell of 10 cancel out and hold nothing.
    if (fills_since_snapshot(symbol, seen, account) != 0) {
        return CloseHold::UnreportedFill;
    }
    return std::nullopt;
}

void PositionTracker::note_close_sent(const std::string& symbol, double snapshot_quantity,
                                      Clock::time_point now) {
    // Replaces an earlier close of the symbol. A short of -50 is closed by a Buy, a long of 50 by
    // a Sell.
    closes_[symbol] = CloseInFlight{snapshot_quantity, now,
                                    snapshot_quantity < 0 ? OrderSide::Buy : OrderSide::Sell};
}

void PositionTracker::note_cancel_sent(const std::string& key, Clock::time_point now) {
    cancels_sent_[key] = now;
}

bool PositionTracker::cancel_pending(const std::string& key, Clock::time_point now) const {
    const auto it = cancels_sent_.find(key);
    // Old entries stay in the map until a reset; from 3 seconds on they just stop counting.
    return it != cancels_sent_.end() && now - it->second < kUnseenCloseLimit;
}

}  // namespace velquor::app

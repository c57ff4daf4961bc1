/*
 * Works out what an account holds and what is still open from three containers: the last positions
 * snapshot, the orders shown, and the orders sent but not shown yet. A sent order waits in `sent_`
 * until `track` first sees a matching order, which takes over its close kind and removes it. A new
 * snapshot marks the fills seen so far as settled and drops finished orders. The queries recompute
 * their answers from these containers at each call, so no cached total has to be kept in step.
 */
#include "state/account_ledger.hpp"

#include <algorithm>
#include <cmath>

#include "model/order_identity.hpp"
#include "model/order_quantities.hpp"

namespace velquor {
namespace {

double side_sign(OrderSide side) { return side == OrderSide::Buy ? 1.0 : -1.0; }

// Quantities are counted in whole shares and fractions of them; a difference this small is
// floating-point noise, not a fill.
constexpr double kQuantityNoise = 1e-9;

// Strictly below the noise limit in either direction; quantities are compared through this because
// sums of fractional fills rarely land on exactly zero.
bool is_zero(double quantity) { return std::fabs(quantity) < kQuantityNoise; }

}  // namespace

// A sell of 60 with 40 filled and none of it in the snapshot gives -1 * (40 - 0) = -40. Once a
// snapshot has set `filled_in_snapshot` to 40, the result is 0.
double OrderLife::unsettled() const { return side_sign(side) * (filled - filled_in_snapshot); }

// Leaves `account_` and the two unknown markers alone; `on_account` sets those around this call.
void AccountLedger::forget() {
    snapshot_.clear();
    orders_.clear();
    sent_.clear();
    metrics_fresh_ = false;
}

void AccountLedger::on_account(const std::optional<std::string>& account) {
    // The account state calls this for repeated account lists too; without the early return each
    // repeat would wipe the snapshot and the orders followed.
    if (account == account_) {
        return;
    }
    account_ = account;
    forget();
    if (lists_from_stream_) {
        positions_unknown_.reset();
        orders_unknown_.reset();
    } else {
        positions_unknown_ = Unknown{"not received yet"};
        orders_unknown_ = Unknown{"not received yet"};
    }
}

void AccountLedger::assume_lists_known() {
    positions_unknown_.reset();
    orders_unknown_.reset();
}

void AccountLedger::on_positions(const std::vector<Position>& positions) {
    // A snapshot replaces the previous one whole, so a symbol missing from the list now counts as
    // zero.
    snapshot_.clear();
    for (const Position& position : positions) {
        if (const auto symbol = position_symbol(position); symbol && position.quantity) {
            // Adds rather than assigns: two entries for one symbol, say 100 and 50, make 150.
            snapshot_[*symbol] += *position.quantity;
        }
    }
    positions_unknown_.reset();
    // Every fill seen so far is in this snapshot; finished orders have nothing more to say.
    for (auto it = orders_.begin(); it != orders_.end();) {
        // Must come before the orders' next update: later fills then count only beyond this mark.
        // A finished order erased here and shown again enters `track` as new, and unless it
        // matches a waiting sent order its fills count as already in the snapshot.
        it->second.filled_in_snapshot = it->second.filled;
        it = it->second.stage == OrderStage::Finished ? orders_.erase(it) : std::next(it);
    }
}

void AccountLedger::on_positions_unknown(std::string why) {
    // The old snapshot stays in place, so `position` keeps answering from it; only this marker
    // tells a reader that the figure is in doubt.
    positions_unknown_ = Unknown{std::move(why)};
}

// Merges by key: an order missing from the list keeps its last known life. The orders' unknown
// marker is not cleared here, since a list may be just a part of the open orders.
void AccountLedger::on_orders(const std::vector<Order>& orders) {
    for (const Order& order : orders) {
        const auto& key = order_key(order);
        // `track` dereferences the instrument and the side without checking, so orders lacking
        // either must stop here.
        if (!key || key->empty() || !order.instrument || !order_side(order)) {
            continue;
        }
        if (order.account && account_ && *order.account != *account_) {
            continue;  // a login's order stream carries every account's orders
        }
        track(*key, order);
    }
}

void AccountLedger::track(const std::string& key, const Order& order) {
    const OrderSide side = *order_side(order);
    const double filled = filled_quantity(order);
    const bool finished = is_finished_status(order.status);
    auto found = orders_.find(key);
    if (found == orders_.end()) {
        OrderLife life;
        life.symbol = *order.instrument;
        life.side = side;
        life.quantity = std::fabs(order.quantity.value_or(0.0));
        // Our own order, sent moments ago: the oldest sent order it can be, preferring one of
        // the same quantity. Its fills are new. Anyone else's order (history, another device,
        // a fetch) filled what it filled before the snapshot came.
        const auto same = [&](const SentOrder& s) { return s.symbol == life.symbol && s.side == side; };
        // New entries go to the back of `sent_`, so the first hit is the oldest. With buys of 50
        // and 100 waiting, an order shown with 100 takes the second. A broker's own close matches
        // at any quantity.
        auto sent = std::ranges::find_if(sent_, [&](const SentOrder& s) {
            return same(s) && (s.by_broker || std::fabs(s.quantity - life.quantity) < kQuantityNoise);
        });
        if (sent == sent_.end()) {
            sent = std::ranges::find_if(sent_, same);
        }
        if (sent != sent_.end()) {
            // Copied before the erase invalidates `sent`. The erase itself keeps `working` from
            // counting the order twice, once as sent and once as shown.
            life.close = sent->close;
            life.filled_in_snapshot = 0;
            sent_.erase(sent);
        } else {
            life.filled_in_snapshot = filled;
        }
        found = orders_.emplace(key, life).first;
    }
    OrderLife& life = found->second;
    // The larger value wins, so an older version arriving late, with 20 filled after 40, cannot
    // take fills back.
    life.filled = std::max(life.filled, filled);
    if (order.quantity) {
        life.quantity = std::fabs(*order.quantity);
    }
    if (finished) {
        life.stage = OrderStage::Finished;
        // Zeroed whatever the order reports as remaining: a cancelled order of 50 with 10 filled
        // has nothing left working.
        life.open = 0;
    } else {
        // An unfinished version may still arrive after the cancel was accepted; going back to
        // `Working` would offer the order for cancelling again.
        if (life.stage != OrderStage::CancelSent) {
            life.stage = OrderStage::Working;
        }
        life.open = open_quantity(order);
    }
}

void AccountLedger::on_open_orders_fetched() { orders_unknown_.reset(); }

void AccountLedger::on_orders_unknown(std::string why) { orders_unknown_ = Unknown{std::move(why)}; }

void AccountLedger::note_sent(const OrderTicket& ticket, CloseKind close, Clock::time_point now) {
    sent_.push_back(SentOrder{ticket.symbol, ticket.side, std::fabs(ticket.quantity), close, false, now});
}

void AccountLedger::note_broker_close(const std::string& symbol, Clock::time_point now) {
    // The side is the one that flattens the position: holding -30 records a Buy of 30, holding 100
    // a Sell of 100.
    const double held = position(symbol);
    sent_.push_back(SentOrder{symbol, held < 0 ? OrderSide::Buy : OrderSide::Sell, std::fabs(held),
                              CloseKind::Whole, true, now});
}

void AccountLedger::note_cancel_sent(const std::string& key, Clock::time_point now) {
    // An unknown key or a finished order is ignored, so a late cancel note cannot make a finished
    // order live again.
    if (const auto it = orders_.find(key); it != orders_.end() && it->second.live()) {
        it->second.stage = OrderStage::CancelSent;
        it->second.cancel_sent_at = now;
    }
}

void AccountLedger::expire_unshown(Clock::time_point heard) {
    // The stream delivers in order: news sent this long after the order would have come
    // after the order's own.
    std::erase_if(sent_, [&](const SentOrder& s) { return heard - s.sent_at >= kUnseenLimit; });
}

double AccountLedger::snapshot_position(const std::string& symbol) const {
    const auto it = snapshot_.find(symbol);
    return it == snapshot_.end() ? 0.0 : it->second;
}

double AccountLedger::position(const std::string& symbol) const {
    double held = snapshot_position(symbol);
    // Finished orders are included on purpose: they stay in `orders_` until the next snapshot, and
    // their fills would otherwise vanish in between.
    for (const auto& [key, life] : orders_) {
        if (life.symbol == symbol) {
            held += life.unsettled();
        }
    }
    // Returns an exact zero for noise, which lets other methods compare with 0. Holding 0.3 and
    // selling 0.1 and 0.2 leaves about -2.8e-17 in doubles.
    return is_zero(held) ? 0.0 : held;
}

bool AccountLedger::unsettled(const std::string& symbol) const {
    // Checked order by order, not on the sum: an unsettled buy of 10 and sell of 10 cancel out in
    // `position` but still give true here.
    return std::ranges::any_of(orders_, [&](const auto& entry) {
        return entry.second.symbol == symbol && !is_zero(entry.second.unsettled());
    });
}

std::vector<std::string> AccountLedger::open_symbols() const {
    std::vector<std::string> symbols;
    const auto add = [&](const std::string& symbol) {
        // A symbol can be in the snapshot and on several orders, hence the duplicate check.
        if (position(symbol) != 0 && std::ranges::find(symbols, symbol) == symbols.end()) {
            symbols.push_back(symbol);
        }
    };
    for (const auto& [symbol, quantity] : snapshot_) {
        add(symbol);
    }
    for (const auto& [key, life] : orders_) {
        add(life.symbol);
    }
    std::ranges::sort(symbols);
    return symbols;
}

std::vector<std::string> AccountLedger::settling_symbols() const {
    std::vector<std::string> symbols;
    // The map iterates in key order, so no sort is needed here.
    for (const auto& [symbol, quantity] : snapshot_) {
        if (!is_zero(quantity) && position(symbol) == 0) {
            symbols.push_back(symbol);
        }
    }
    return symbols;
}

double AccountLedger::working(const std::string& symbol, OrderSide side) const {
    double open = 0;
    for (const auto& [key, life] : orders_) {
        if (life.symbol == symbol && life.side == side && life.live()) {
            open += life.open;
        }
    }
    // Sent orders count with their full quantity, as no fill of theirs has been seen.
    for (const SentOrder& s : sent_) {
        if (s.symbol == symbol && s.side == side) {
            open += s.quantity;
        }
    }
    return open;
}

std::vector<std::string> AccountLedger::cancellable() const {
    std::vector<std::string> keys;
    for (const auto& [key, life] : orders_) {
        if (life.stage == OrderStage::Working) {
            keys.push_back(key);
        }
    }
    return keys;
}

bool AccountLedger::close_in_flight(const std::string& symbol, CloseKind kind) const {
    const auto matches = [&](CloseKind close) {
        // `None` as the question means any close, but an order that is itself `None` never
        // matches. Asking for `Half` does not find a `Whole` close.
        return close != CloseKind::None && (kind == CloseKind::None || close == kind);
    };
    return std::ranges::any_of(sent_, [&](const SentOrder& s) {
               return s.symbol == symbol && matches(s.close);
           }) ||
           std::ranges::any_of(orders_, [&](const auto& entry) {
               const OrderLife& life = entry.second;
               return life.symbol == symbol && life.live() && matches(life.close);
           });
}

}  // namespace velquor

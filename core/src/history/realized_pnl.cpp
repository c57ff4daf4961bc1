/*
 * Computes realized profit and loss by matching closing orders against the lots that opening
 * orders created. The newest-first list is reversed into oldest-first order and split by
 * instrument, and each group is then settled on its own with its own queue of lots. Settling
 * clears the group's old entries, builds every lot, and only then lets the closing orders consume
 * them from the front. A separate check tells whether an edited order could change the result.
 */
#include "history/realized_pnl.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <string_view>

#include "model/order_identity.hpp"

namespace velquor {
namespace {

// An opening fill that is not yet fully closed; `remaining` starts as the unsigned filled quantity
// and shrinks as closing orders use it.
struct Lot {
    double price;
    double remaining;
};


// Looks at the first leg only. The view points into the order, so it must not outlive it; an
// absent effect compares unequal to both "OPENING" and "CLOSING".
std::optional<std::string_view> position_effect(const Order& order) {
    if (!order.legs || order.legs->empty() || !order.legs->front().position_effect) {
        return std::nullopt;
    }
    return *order.legs->front().position_effect;
}

// Orders without a price, a nonzero quantity or an instrument add nothing. The list is created
// with the first usable lot, which lets closing orders tell "never had a lot" from "all used up".
void add_opening_lot(std::optional<std::deque<Lot>>& lots, const Order& order) {
    if (position_effect(order) != "OPENING" || !is_finished_status(order.status) ||
        !order.average_price || !order.filled_quantity || *order.filled_quantity == 0 ||
        !order.instrument) {
        return;
    }
    if (!lots) {
        lots.emplace();
    }
    // A short sale may carry a negative quantity; the lot keeps its size only, and the closing
    // side decides the direction.
    lots->push_back({*order.average_price, std::fabs(*order.filled_quantity)});
}

// `lots` is the instrument's list of lots; an instrument that never had one gets no entry,
// while one whose lots are used up realizes 0.
void close_against_lots(std::optional<std::deque<Lot>>& lots, const Order& order,
                        PnlTable& pnl) {
    if (position_effect(order) != "CLOSING" || !is_finished_status(order.status) ||
        !order.average_price) {
        return;
    }
    double remaining = std::fabs(order.filled_quantity.value_or(0));
    const auto& key = order_key(order);
    // Written as a negated comparison so that a NaN quantity is turned away as well as zero.
    if (!(remaining > 0) || !key || key->empty() || !lots) {
        return;
    }
    const double fill = *order.average_price;
    const bool covering_short = order.side == "BUY";
    double sum = 0;
    // Selling 8 at 13 against lots of 5 at 10 and 5 at 12 takes 5 x 3 and then 3 x 1, giving 18
    // and leaving 2 in the second lot. Quantity beyond the last lot is ignored.
    while (remaining > 0 && !lots->empty()) {
        Lot& lot = lots->front();
        const double matched = std::min(remaining, lot.remaining);
        remaining -= matched;
        lot.remaining -= matched;
        sum += (covering_short ? lot.price - fill : fill - lot.price) * matched;
        // The tolerance drops lots that hold only a floating-point remainder, which would
        // otherwise stay at the front of the queue.
        if (lot.remaining < 0.0001) {
            lots->pop_front();
        }
    }
    pnl[*key] = sum;
}

// Oldest first, as a stable sort by time would give: the reverse of the newest-first list with
// each run of equal times put back in its original order. Linear instead of another sort.
std::vector<const Order*> oldest_first(const std::vector<const Order*>& newest_first) {
    std::vector<const Order*> out(newest_first.rbegin(), newest_first.rend());
    auto run = out.begin();
    while (run != out.end()) {
        const std::string& time = order_time_text(**run);
        auto end = std::find_if(run, out.end(),
                                [&time](const Order* o) { return order_time_text(*o) != time; });
        std::reverse(run, end);
        run = end;
    }
    return out;
}

}  // namespace

// An order that enters or leaves the finished state always counts. A move between two finished
// statuses does not by itself, because the table asks only whether an order is finished.
bool affects_realized_pnl(const Order& before, const Order& after) {
    const bool finished = is_finished_status(before.status);
    if (finished != is_finished_status(after.status)) {
        return true;
    }
    // Unfinished orders take no part in the table, whatever else changed.
    return finished && (position_effect(before) != position_effect(after) ||
                        before.average_price != after.average_price ||
                        before.filled_quantity != after.filled_quantity ||
                        before.instrument != after.instrument || before.side != after.side ||
                        order_key(before) != order_key(after));
}

std::unordered_map<std::string, std::vector<const Order*>> orders_by_instrument(
    const std::vector<const Order*>& newest_first) {
    std::unordered_map<std::string, std::vector<const Order*>> groups;
    for (const Order* order : oldest_first(newest_first)) {
        groups[order->instrument.value_or("")].push_back(order);
    }
    return groups;
}

// Old entries go first, so an order that no longer realizes anything leaves no stale value behind.
// The two later passes build all lots before any closing order is matched, so matching depends on
// list order within each kind, not on whether the opening came before the closing.
void settle_instrument(const std::vector<const Order*>& oldest_first, PnlTable& pnl) {
    for (const Order* order : oldest_first) {
        if (const auto& key = order_key(*order)) {
            pnl.erase(*key);
        }
    }
    std::optional<std::deque<Lot>> lots;
    for (const Order* order : oldest_first) {
        add_opening_lot(lots, *order);
    }
    for (const Order* order : oldest_first) {
        close_against_lots(lots, *order, pnl);
    }
}

PnlTable realized_pnl(const std::vector<const Order*>& newest_first) {
    PnlTable pnl;
    for (const auto& [instrument, orders] : orders_by_instrument(newest_first)) {
        settle_instrument(orders, pnl);
    }
    return pnl;
}

}  // namespace velquor

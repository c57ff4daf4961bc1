/*
 * Brings the derived order lists and realized P&L up to date with the remembered orders.
 * refresh_order_view returns at once when the revision is unchanged, rebuilds everything after a
 * clear or when too much of the log is unread or dropped, and otherwise replays the log and
 * settles the instruments concerned. The lists hold pointers into the remembered orders, so once
 * those are cleared a view must be refreshed before it is read.
 */
#include "app/orders/order_view.hpp"

#include <algorithm>
#include <unordered_set>

#include "history/realized_pnl.hpp"

namespace velquor::app {
namespace {

// More moved orders than this at once are cheaper to sort from scratch.
constexpr std::uint64_t kMostRegroupedInPlace = 256;

using InstrumentSet = std::unordered_set<std::string>;

void rebuild(OrderView& view, const SeenOrders& seen) {
    view.sorted = sorted_orders(seen);
    view.by_instrument = orders_by_instrument(view.sorted);
    view.pnl.clear();
    for (const auto& [instrument, orders] : view.by_instrument) {
        settle_instrument(orders, view.pnl);
    }
    // Copied so that a later in-place update sees just the stamps made after this rebuild.
    view.instrument_revisions = seen.instrument_revisions();
    view.clear_revision = seen.clear_revision();
}

bool older_in_group(const Order* a, const Order* b) {
    const std::string& a_time = order_time_text(*a);
    const std::string& b_time = order_time_text(*b);
    if (a_time != b_time) {
        return a_time < b_time;
    }
    return *order_key(*a) < *order_key(*b);
}

// Takes `order` out of wherever it was and puts it into its place by its current time text
// and instrument; both groups it touched need settling.
void regroup(OrderView& view, const Order* order, InstrumentSet& touched) {
    if (const auto at = std::ranges::find(view.sorted, order); at != view.sorted.end()) {
        view.sorted.erase(at);
    }
    // Searched by pointer through the groups, as the entry has already been overwritten and no
    // longer tells its former instrument.
    for (auto& [instrument, orders] : view.by_instrument) {
        if (const auto at = std::ranges::find(orders, order); at != orders.end()) {
            orders.erase(at);
            touched.insert(instrument);
            break;
        }
    }
    view.sorted.insert(std::ranges::lower_bound(view.sorted, order, newer_in_list), order);
    const std::string instrument = order->instrument.value_or("");
    auto& group = view.by_instrument[instrument];
    group.insert(std::ranges::lower_bound(group, order, older_in_group), order);
    touched.insert(instrument);
}

void collect_moved_instruments(OrderView& view, const SeenOrders& seen, InstrumentSet& touched) {
    for (const auto& [instrument, revision] : seen.instrument_revisions()) {
        // An instrument the view has not met starts at 0, which no revision equals, so it counts
        // as moved.
        if (auto& settled = view.instrument_revisions[instrument]; settled != revision) {
            settled = revision;
            touched.insert(instrument);
        }
    }
}

void update_in_place(OrderView& view, const SeenOrders& seen) {
    InstrumentSet touched;
    const auto& log = seen.regrouped();
    // The caller has ruled out a negative difference, which would wrap. With entries read up to
    // position 40 and a log starting at 30, reading resumes at index 10.
    for (auto i = view.regrouped_until - seen.regrouped_from(); i < log.size(); ++i) {
        regroup(view, log[i], touched);
    }
    if (view.pnl_revision != seen.pnl_revision()) {
        collect_moved_instruments(view, seen, touched);
    }
    for (const auto& instrument : touched) {
        if (const auto group = view.by_instrument.find(instrument);
            group != view.by_instrument.end()) {
            settle_instrument(group->second, view.pnl);
        }
    }
}

}  // namespace

const OrderView& refresh_order_view(OrderView& view, const SeenOrders& seen) {
    if (view.revision == seen.revision()) {
        return view;
    }
    const std::uint64_t log_end = seen.regrouped_from() + seen.regrouped().size();
    // A new view holds the largest 64-bit value as its clear revision and so is rebuilt first. The
    // order of the tests matters: positions are compared once they are known to belong to the same
    // history. Exactly 256 unread entries are still worked in, 257 are not.
    const bool unusable = view.clear_revision != seen.clear_revision() ||
                          view.regrouped_until < seen.regrouped_from() ||
                          log_end - view.regrouped_until > kMostRegroupedInPlace;
    if (unusable) {
        rebuild(view, seen);
    } else {
        update_in_place(view, seen);
    }
    view.regrouped_until = log_end;
    view.pnl_revision = seen.pnl_revision();
    view.revision = seen.revision();
    return view;
}

}  // namespace velquor::app

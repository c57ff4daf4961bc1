#include "app/order_view.hpp"

#include "app/realized_pnl.hpp"

namespace velquor::app {

namespace {

void rebuild(OrderView& view, const SeenOrders& seen) {
    view.sorted = sorted_orders(seen);
    view.by_instrument = orders_by_instrument(view.sorted);
    view.pnl.clear();
    for (const auto& [instrument, orders] : view.by_instrument) {
        settle_instrument(orders, view.pnl);
    }
    view.instrument_revisions = seen.instrument_revisions();
    view.order_revision = seen.order_revision();
}

void settle_moved_instruments(OrderView& view, const SeenOrders& seen) {
    for (const auto& [instrument, revision] : seen.instrument_revisions()) {
        auto& settled = view.instrument_revisions[instrument];
        if (settled == revision) {
            continue;
        }
        settled = revision;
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
    // A changed status or fill keeps the newest-first order and the grouping (they depend on
    // time texts and instruments only); the lists hold pointers to the entries, which an
    // update replaces in place.
    if (view.order_revision != seen.order_revision()) {
        rebuild(view, seen);
    } else if (view.pnl_revision != seen.pnl_revision()) {
        settle_moved_instruments(view, seen);
    }
    view.pnl_revision = seen.pnl_revision();
    view.revision = seen.revision();
    return view;
}

}  // namespace velquor::app

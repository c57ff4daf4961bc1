#include "app/order_view.hpp"

#include "app/realized_pnl.hpp"

namespace velquor::app {

const OrderView& refresh_order_view(OrderView& view, const SeenOrders& seen) {
    if (view.revision == seen.revision()) {
        return view;
    }
    // A changed status or fill keeps the newest-first order (it depends on time texts
    // only); the list holds pointers to the entries, which an update replaces in place.
    if (view.order_revision != seen.order_revision()) {
        view.sorted = sorted_orders(seen);
        view.order_revision = seen.order_revision();
    }
    if (view.pnl_revision != seen.pnl_revision()) {
        view.pnl = realized_pnl(view.sorted);
        view.pnl_revision = seen.pnl_revision();
    }
    view.revision = seen.revision();
    return view;
}

}  // namespace velquor::app

#include "app/order_view.hpp"

#include "app/realized_pnl.hpp"

namespace velquor::app {

const OrderView& refresh_order_view(OrderView& view, const SeenOrders& seen) {
    if (view.revision != seen.revision()) {
        view.sorted = sorted_orders(seen);
        view.pnl = realized_pnl(view.sorted);
        view.revision = seen.revision();
    }
    return view;
}

}  // namespace velquor::app

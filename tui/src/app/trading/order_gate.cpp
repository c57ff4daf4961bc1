#include "app/trading/order_gate.hpp"

#include "app/trading/quote_price.hpp"

namespace velquor::app {

std::vector<const Order*> working_orders(const App& app) {
    std::vector<const Order*> working;
    for (const auto& [key, seen] : app.seen_orders) {
        if (!is_finished_status(seen.order.status)) {
            working.push_back(&seen.order);
        }
    }
    return working;
}

SendResult send_order(App& app, const OrderTicket& ticket) {
    if (app.config.risk) {
        if (auto blocked = risk_check(ticket, app.state, working_orders(app), *app.config.risk)) {
            app_debug("risk guard: " + *blocked);
            return Blocked{std::move(*blocked)};
        }
    }
    return app.broker->place_order(ticket.symbol, side_text(ticket.side),
                                   order_kind_text(ticket.kind), ticket.quantity,
                                   ticket.limit_price, std::nullopt, tif_text(ticket.tif),
                                   std::nullopt, std::nullopt);
}

}  // namespace velquor::app

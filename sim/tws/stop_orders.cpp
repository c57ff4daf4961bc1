#include <cstddef>

#include "tws/order_matching.hpp"
#include "tws/server_state.hpp"

namespace velquor::sim {
namespace {

Session* owner(TwsSim::Impl& sim, const SimOrder& order) {
    const auto it = sim.client_ids.find(order.client_id);
    return it == sim.client_ids.end() || it->second->finished() ? nullptr : it->second;
}

// Triggers what the market reached and fills the first stop that can trade; true when one
// did, since its fill moved the market.
bool fill_one(TwsSim::Impl& sim) {
    for (auto& order : sim.world.orders) {
        if (!order.stop() || !order.working()) {
            continue;
        }
        const auto* listing = sim.world.find_con_id(order.con_id);
        Session* session = owner(sim, order);
        if (!listing || !session) {
            continue;
        }
        order.triggered = order.triggered || stop_reached(order, listing->quote);
        if (const auto price = marketable_price(order, listing->quote)) {
            session->fill_triggered(order, *price);
            return true;
        }
    }
    return false;
}

}  // namespace

void trigger_stops(TwsSim::Impl& sim) {
    // Each round fills one order for good, so the orders bound the rounds.
    for (std::size_t round = 0; round <= sim.world.orders.size() && fill_one(sim); ++round) {
    }
}

}  // namespace velquor::sim

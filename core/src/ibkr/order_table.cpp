/*
 * Remembers open orders so that a later status message, which lacks symbol and quantity, can be
 * shown as a full order.
 */
#include "ibkr/order_table.hpp"

#include "ibkr/order_conversion.hpp"

namespace velquor::ibkr {

OrderTable::Key OrderTable::key(int order_id, long long perm_id) {
    // With a nonzero id the permId is dropped: (7, 501) becomes {7, 0}, while (0, 2000001) keeps
    // both.
    return {order_id, order_id == 0 ? perm_id : 0};
}

std::optional<Order> OrderTable::apply(const tws::OrderEvent& event) {
    if (const auto* open = std::get_if<tws::OpenOrder>(&event)) {
        const auto& stored =
            orders_.insert_or_assign(key(open->order_id, open->order.perm_id), *open).first->second;
        return to_order(stored);
    }
    if (const auto* status = std::get_if<tws::OrderStatus>(&event)) {
        const auto it = orders_.find(key(status->order_id, status->perm_id));
        if (it == orders_.end()) {
            return std::nullopt;
        }
        // The status is merged into the result only; the stored order stays unchanged.
        return to_order(it->second, status);
    }
    return std::nullopt;
}

}  // namespace velquor::ibkr

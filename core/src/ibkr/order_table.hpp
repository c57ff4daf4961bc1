#pragma once

#include <map>
#include <optional>
#include <utility>

#include "ibkr/tws/types.hpp"
#include "model/order.hpp"

namespace velquor::ibkr {

/// The order stream's memory: the last open-order message of every order seen, so that a
/// status-only message can be shown with the order it belongs to. Orders are keyed by order
/// id, except that orders entered by hand in TWS all carry id 0 and are keyed by permId.
/// Belongs to one thread; no locks.
class OrderTable {
public:
    /// The order an order event changes, converted; nothing for a status of an order never
    /// seen in an open-order message and for every other kind of event.
    std::optional<Order> apply(const tws::OrderEvent& event);

    std::size_t size() const { return orders_.size(); }

private:
    // (order id, permId when the order id is 0 else 0)
    using Key = std::pair<int, long long>;
    static Key key(int order_id, long long perm_id);

    std::map<Key, tws::OpenOrder> orders_;
};

}  // namespace velquor::ibkr

/*
 * Makes one request for positions and one for open orders and converts the answers to model types.
 * A failure is logged and then returned with its original error, so a caller can tell it from an
 * empty answer.
 */
#include "ibkr/account_fetch.hpp"

#include <fmt/format.h>

#include "ibkr/order_conversion.hpp"
#include "ibkr/position_conversion.hpp"

namespace velquor::ibkr {

Result<std::vector<Position>> fetch_positions(tws::Connection& client, std::string_view account,
                                              const LineSink& log) {
    const auto positions = client.positions();
    if (!positions) {
        log(fmt::format("[ibkr] failed to fetch positions: {}", positions.error().message));
        return fail(positions.error());
    }
    // The request itself names no account, so the answer is narrowed to `account` here.
    return positions_of(*positions, account);
}

Result<std::vector<Order>> fetch_open_orders(tws::Connection& client, const LineSink& log) {
    const auto open_orders = client.all_open_orders();
    if (!open_orders) {
        log(fmt::format("[ibkr] failed to fetch open orders: {}", open_orders.error().message));
        return fail(open_orders.error());
    }
    std::vector<Order> orders;
    orders.reserve(open_orders->size());
    // No account filter applies here, unlike for the positions.
    for (const auto& o : *open_orders) {
        orders.push_back(to_order(o));
    }
    return orders;
}

}  // namespace velquor::ibkr

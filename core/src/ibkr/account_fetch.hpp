#pragma once

#include <string_view>
#include <vector>

#include "broker/result.hpp"
#include "ibkr/line_sink.hpp"
#include "ibkr/tws/connection.hpp"
#include "model/order.hpp"
#include "model/position.hpp"

namespace velquor::ibkr {

/// One positions request: the positions of `account` whose quantity is not 0, in TWS order.
/// A failed request is written to `log` and returned as the error: an account whose
/// positions could not be read is not an account without positions.
Result<std::vector<Position>> fetch_positions(tws::Connection& client, std::string_view account,
                                              const LineSink& log);

/// One all-open-orders request: every working order of the login with the status carried in
/// its answer, in TWS order. A failed request is written to `log` and returned as the error.
Result<std::vector<Order>> fetch_open_orders(tws::Connection& client, const LineSink& log);

}  // namespace velquor::ibkr

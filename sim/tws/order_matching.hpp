#pragma once

#include <optional>

#include "tws/quote.hpp"
#include "tws/world.hpp"

namespace velquor::sim {

/// The price in ticks `order` trades at now, or nullopt while it rests. Market orders and
/// limits the last trade reaches trade at the last price; a limit that reaches only the
/// quote's other side trades there. A stop order rests until triggered, then trades as the
/// market (STP) or limit (STP LMT) order it became.
std::optional<long long> marketable_price(const SimOrder& order, const Quote& quote);

/// Whether the last trade has reached a stop order's trigger price: at or above it for a buy,
/// at or below it for a sell.
bool stop_reached(const SimOrder& order, const Quote& quote);

}  // namespace velquor::sim

#pragma once

#include <string_view>
#include <vector>

#include "ibkr/tws/types.hpp"
#include "model/position.hpp"

namespace velquor::ibkr {

/// One TWS position as a `Position`: uid "{account}-{contract id}", the position key names
/// the contract id and the symbol, cost = average cost × |quantity|, cost basis = average
/// cost.
Position to_position(const tws::Position& position);

/// The positions of `account` whose quantity is not 0, converted, in TWS order.
std::vector<Position> positions_of(const std::vector<tws::Position>& positions,
                                   std::string_view account);

}  // namespace velquor::ibkr

/*
 * Converts TWS positions to the application's form and picks out those of one account.
 */
#include "ibkr/position_conversion.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>

namespace velquor::ibkr {

Position to_position(const tws::Position& position) {
    const auto& contract = position.contract;
    Position out;
    out.uid = fmt::format("{}-{}", position.account, contract.con_id);
    out.account_id = position.account;
    out.symbol = contract.symbol;
    out.position_key = PositionKey{std::to_string(contract.con_id), contract.symbol};
    out.quantity = position.position;
    // The absolute value keeps a short position's cost positive: -50 at an average of 20 gives
    // 1000.
    out.cost = position.avg_cost * std::abs(position.position);
    out.cost_basis = position.avg_cost;
    return out;
}

std::vector<Position> positions_of(const std::vector<tws::Position>& positions,
                                   std::string_view account) {
    std::vector<Position> out;
    for (const auto& p : positions) {
        // Rows with quantity 0 are skipped because nothing is held; the account must match
        // exactly.
        if (p.account == account && p.position != 0) {
            out.push_back(to_position(p));
        }
    }
    return out;
}

}  // namespace velquor::ibkr

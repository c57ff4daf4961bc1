#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "model/order.hpp"
#include "model/order_ticket.hpp"
#include "state/account_state.hpp"

namespace velquor::app {

/// Checks `ticket` against `limits`, given the current account's picture in `state` and its
/// working orders (`working`: orders not finished, any symbol). Returns the status text of
/// the first limit it breaks ("Blocked: …"), or nothing when it may go. Rules, in order:
/// quote required, order quantity, order notional, price band, position, daily loss.
std::optional<std::string> risk_check(const OrderTicket& ticket, const AccountState& state,
                                      const std::vector<const Order*>& working,
                                      const RiskLimits& limits);

/// Whether the current account's day P&L (realized plus open) is at or below minus the daily
/// loss limit; false without such a limit or without figures.
bool loss_limit_reached(const AccountState& state, const RiskLimits& limits);

}  // namespace velquor::app

#pragma once

#include <optional>

#include "ibkr/tws/types.hpp"
#include "model/account_metrics.hpp"

namespace velquor::ibkr {

/// The money figures the P&L stream reports for one P&L message: the summary's fields (none
/// without a summary), then open P&L from the message's unrealized P&L (absent when it has
/// none), day closed P&L from its realized P&L (0 when it has none) and day net P&L from its
/// daily P&L. Settled funds and day open P&L stay absent.
AccountMetrics metrics_with_pnl(const std::optional<AccountMetrics>& summary, const tws::Pnl& pnl);

}  // namespace velquor::ibkr

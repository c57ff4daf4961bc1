/*
 * Lays one P&L message over a copy of the account summary.
 */
#include "ibkr/pnl_metrics.hpp"

namespace velquor::ibkr {

AccountMetrics metrics_with_pnl(const std::optional<AccountMetrics>& summary, const tws::Pnl& pnl) {
    AccountMetrics metrics = summary.value_or(AccountMetrics{});
    metrics.open_pl = pnl.unrealized;
    metrics.day_closed_pl = pnl.realized.value_or(0.0);
    metrics.day_net_pl = pnl.daily;
    // Cleared even if the summary had them; the other summary fields survive.
    metrics.settled_funds.reset();
    metrics.day_open_pl.reset();
    return metrics;
}

}  // namespace velquor::ibkr

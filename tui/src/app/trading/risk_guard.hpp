#pragma once

#include <optional>
#include <string>

#include "config/config.hpp"
#include "model/account_metrics.hpp"
#include "model/order_ticket.hpp"
#include "model/price_quote.hpp"
#include "state/account_state.hpp"

namespace velquor::app {

/// What the guard judges one order against: the current account's picture of the order's
/// symbol, gathered by the order gate.
struct RiskPicture {
    /// The current account, named while its positions are awaited.
    std::string account;
    /// False after an account switch until the new account's positions have arrived.
    bool positions_known = true;
    /// The symbol's quote; absent when there is none or it can no longer be trusted.
    std::optional<PriceQuote> quote;
    /// The signed position in the symbol: the last snapshot plus the fills seen since.
    double position = 0;
    /// Open quantity of the symbol's working buy and sell orders.
    double working_buy = 0;
    double working_sell = 0;
    /// The day's P&L (`day_pnl`); absent without figures.
    std::optional<double> day_pnl;
};

/// Why an order is sent.
enum class OrderPurpose {
    /// New risk: every rule applies.
    Trade,
    /// A close: when it only takes the position towards zero (with the working orders on its
    /// side), the quantity, notional, band, position and quote rules do not apply.
    Close,
};

/// Checks `ticket` against `limits`. Returns the status text of the first limit it breaks
/// ("Blocked: …"), or nothing when it may go. Rules, in order: positions awaited, quote
/// required, order quantity, order notional, price band, position, daily loss.
std::optional<std::string> risk_check(const OrderTicket& ticket, const RiskPicture& picture,
                                      const RiskLimits& limits,
                                      OrderPurpose purpose = OrderPurpose::Trade);

/// The day's P&L the loss limit reads: the broker's day net P&L where it reports one, else
/// the day's realized plus the open P&L.
std::optional<double> day_pnl(const std::optional<AccountMetrics>& metrics);

/// Whether the current account's day P&L is at or below minus the daily loss limit; false
/// without such a limit or without figures.
bool loss_limit_reached(const AccountState& state, const RiskLimits& limits);

}  // namespace velquor::app

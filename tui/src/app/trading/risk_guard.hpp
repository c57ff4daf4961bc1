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
    /// The current account, named in the texts.
    std::string account;
    /// Why the account's positions or working orders cannot be trusted now ("waiting for
    /// A2's positions", "positions of A1 not known (stream ended)"); nothing when they can.
    std::optional<std::string> blind;
    /// The symbol's quote; absent when there is none or it can no longer be trusted.
    std::optional<PriceQuote> quote;
    /// The signed position in the symbol: the last snapshot plus the fills seen since.
    double position = 0;
    /// Open quantity of the symbol's working buy and sell orders.
    double working_buy = 0;
    double working_sell = 0;
    /// The day's P&L (`day_pnl`); absent while the current account's figures have not come
    /// since it became current, or carry no P&L.
    std::optional<double> day_pnl;
};

/// Why an order is sent.
enum class OrderPurpose {
    /// New risk: every rule applies.
    Trade,
    /// A close: when it only takes the position towards zero, the quantity, notional, band,
    /// position, quote and daily loss rules do not apply. The trader's working exit orders
    /// (a protective stop) are not counted against it: it is sized against them instead.
    Close,
};

/// Checks `ticket` against `limits`. Returns the status text of the first limit it breaks
/// ("Blocked: …"), or nothing when it may go. Rules, in order: positions and orders known,
/// quote required, order quantity, order notional, price band, position, daily loss.
std::optional<std::string> risk_check(const OrderTicket& ticket, const RiskPicture& picture,
                                      const RiskLimits& limits,
                                      OrderPurpose purpose = OrderPurpose::Trade);

/// The day's P&L the loss limit reads: the broker's day net P&L where it reports one, else
/// the day's realized plus the open P&L; nothing when the figures carry none of them.
std::optional<double> day_pnl(const std::optional<AccountMetrics>& metrics);

/// Whether the current account's day P&L is at or below minus the daily loss limit; false
/// without such a limit or without figures of the account since it became current.
bool loss_limit_reached(const AccountState& state, const RiskLimits& limits);

}  // namespace velquor::app

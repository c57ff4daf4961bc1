#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "app/trading/risk_guard.hpp"
#include "model/order_ticket.hpp"
#include "state/account_ledger.hpp"

namespace velquor::app {

/// An order the risk guard refused; nothing was sent.
struct Blocked {
    std::string text;  // "Blocked: …", for the status line or the popup
};

/// The guard's refusal, or the broker's answer to `place_order`.
using SendResult = std::variant<Blocked, Result<std::string>>;

/// The one way an order reaches the broker: checked against the configured `risk` limits
/// (none configured: nothing is checked), then placed; an order the broker took goes into the
/// account's ledger (as a close of `close` kind, if it is one), so it counts as working until
/// the broker shows it. A refusal writes a debug line. Needs a broker.
SendResult send_order(App& app, const OrderTicket& ticket,
                      OrderPurpose purpose = OrderPurpose::Trade,
                      CloseKind close = CloseKind::None);

/// The guard's verdict on `ticket` without sending it; nothing when it may go (or when no
/// `risk` table is configured).
std::optional<std::string> guard_verdict(const App& app, const OrderTicket& ticket,
                                         OrderPurpose purpose);

/// What the guard sees of `symbol` now, all from the account's ledger: whether the account
/// can be seen, the position counting the fills since the last snapshot, the open quantity of
/// working and sent orders on each side (cancelled ones until they finish), the quote while it
/// can be trusted, and the day's P&L once the account's figures have come.
RiskPicture risk_picture(const App& app, const std::string& symbol);

/// Whether `symbol`'s quote can be trusted: none after the stream ended, and none older than
/// `kQuoteFreshness` while the stream is not live.
bool quote_fresh(const App& app, const std::string& symbol);

/// How old a quote may be while the stream is not live.
inline constexpr auto kQuoteFreshness = std::chrono::seconds(10);

}  // namespace velquor::app

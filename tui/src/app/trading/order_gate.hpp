#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "app/trading/risk_guard.hpp"
#include "model/order_ticket.hpp"

namespace velquor::app {

/// An order the risk guard refused; nothing was sent.
struct Blocked {
    std::string text;  // "Blocked: …", for the status line or the popup
};

/// The guard's refusal, or the broker's answer to `place_order`.
using SendResult = std::variant<Blocked, Result<std::string>>;

/// The one way an order reaches the broker: checked against the configured `risk` limits
/// (none configured: nothing is checked), then placed. A refusal writes a debug line.
/// Needs a broker.
SendResult send_order(App& app, const OrderTicket& ticket,
                      OrderPurpose purpose = OrderPurpose::Trade);

/// The guard's verdict on `ticket` without sending it; nothing when it may go (or when no
/// `risk` table is configured).
std::optional<std::string> guard_verdict(const App& app, const OrderTicket& ticket,
                                         OrderPurpose purpose);

/// The remembered orders of the current account that are not finished.
std::vector<const Order*> working_orders(const App& app);

/// What the guard sees of `symbol` now: the current account's position counting the fills
/// since the last snapshot, its working orders (less those being cancelled), the quote while it
/// can be trusted, and the day's P&L.
RiskPicture risk_picture(const App& app, const std::string& symbol);

/// Whether `symbol`'s quote can be trusted: none after the stream ended, and none older than
/// `kQuoteFreshness` while the stream is not live.
bool quote_fresh(const App& app, const std::string& symbol);

/// How old a quote may be while the stream is not live.
inline constexpr auto kQuoteFreshness = std::chrono::seconds(10);

}  // namespace velquor::app

#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "app/trading/risk_guard.hpp"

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
SendResult send_order(App& app, const OrderTicket& ticket);

/// The remembered orders that are not finished: the current account's working orders.
std::vector<const Order*> working_orders(const App& app);

}  // namespace velquor::app

#pragma once

#include <optional>
#include <string>

#include "model/order_ticket.hpp"
#include "state/account_state.hpp"

namespace velquor::app {

/// The price a side trades against: the ask for a buy, the bid for a sell, the last price
/// when that one is absent; nothing without a quote for `symbol`.
std::optional<double> reference_price(const AccountState& state, const std::string& symbol,
                                      OrderSide side);

/// "BUY" / "SELL", "LIMIT" / "MARKET", "DAY" / "GTC": the texts sent to the broker.
const char* side_text(OrderSide side);
const char* order_kind_text(OrderKind kind);
const char* tif_text(TimeInForce tif);

}  // namespace velquor::app

#pragma once

#include <optional>
#include <string>

#include "model/order_ticket.hpp"
#include "model/price_quote.hpp"
#include "state/account_state.hpp"

namespace velquor::app {

/// The quote price a side trades against, with its name for status lines.
struct QuotePrice {
    const char* name;  // "ask", "bid" or "last"
    double price;
};

/// The ask for a buy, the bid for a sell, the last price when that one is absent.
std::optional<QuotePrice> reference_quote(const PriceQuote& quote, OrderSide side);

/// `reference_quote`'s price for the state's quote of `symbol`; nothing without one.
std::optional<double> reference_price(const AccountState& state, const std::string& symbol,
                                      OrderSide side);

}  // namespace velquor::app

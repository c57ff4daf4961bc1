/*
 * Chooses the quote price an order side is measured against and names its source, by which the
 * risk guard tells a last price from a real bid or ask. An unknown symbol and a quote without a
 * usable price both give nothing.
 */
#include "app/trading/quote_price.hpp"

namespace velquor::app {

std::optional<QuotePrice> reference_quote(const PriceQuote& quote, OrderSide side) {
    const bool buy = side == OrderSide::Buy;
    if (const auto& near = buy ? quote.ask : quote.bid) {
        return QuotePrice{buy ? "ask" : "bid", *near};
    }
    if (quote.last) {
        return QuotePrice{"last", *quote.last};
    }
    return std::nullopt;
}

std::optional<double> reference_price(const AccountState& state, const std::string& symbol,
                                      OrderSide side) {
    const auto it = state.quotes.find(symbol);
    if (it == state.quotes.end()) {
        return std::nullopt;
    }
    const auto reference = reference_quote(it->second, side);
    return reference ? std::optional(reference->price) : std::nullopt;
}

}  // namespace velquor::app

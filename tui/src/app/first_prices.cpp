/*
 * Keeps one base price per symbol, set once and not replaced, and measures later quotes against
 * it.
 */
#include "app/first_prices.hpp"

#include "market/price_history.hpp"

namespace velquor::app {

void FirstPrices::note(const PriceQuote& quote) {
    if (first_.contains(quote.symbol)) {
        return;
    }
    // A quote without a price stores nothing, so a later quote of the symbol can still set the
    // base.
    if (const auto price = quote_chart_price(quote)) {
        first_.emplace(quote.symbol, *price);
    }
}

std::optional<double> FirstPrices::of(const std::string& symbol) const {
    const auto found = first_.find(symbol);
    if (found == first_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<double> FirstPrices::change(const PriceQuote& quote) const {
    const auto first = of(quote.symbol);
    const auto now = quote_chart_price(quote);
    if (!first || !now) {
        return std::nullopt;
    }
    // An absolute difference, not a percentage: from 100 to 98.5 is -1.5.
    return *now - *first;
}

}  // namespace velquor::app

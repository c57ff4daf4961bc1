#include "app/trading/quote_price.hpp"

namespace velquor::app {

std::optional<double> reference_price(const AccountState& state, const std::string& symbol,
                                      OrderSide side) {
    const auto it = state.quotes.find(symbol);
    if (it == state.quotes.end()) {
        return std::nullopt;
    }
    const PriceQuote& quote = it->second;
    const auto& preferred = side == OrderSide::Buy ? quote.ask : quote.bid;
    return preferred ? preferred : quote.last;
}

const char* side_text(OrderSide side) { return side == OrderSide::Buy ? "BUY" : "SELL"; }

const char* order_kind_text(OrderKind kind) {
    return kind == OrderKind::Limit ? "LIMIT" : "MARKET";
}

const char* tif_text(TimeInForce tif) { return tif == TimeInForce::Day ? "DAY" : "GTC"; }

}  // namespace velquor::app

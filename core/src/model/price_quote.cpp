/*
 * Renders a quote's symbol, prices, timestamp and volume as debug text, in the order of the
 * `field` calls.
 */
#include "model/price_quote.hpp"

#include "model/debug_format.hpp"

namespace velquor {

void append_debug(std::string& out, const PriceQuote& q) {
    DebugStruct(out, "PriceQuote")
        .field("symbol", q.symbol)
        .field("bid", q.bid)
        .field("ask", q.ask)
        .field("last", q.last)
        .field("timestamp", q.timestamp)
        .field("volume", q.volume)
        .finish();
}

}  // namespace velquor

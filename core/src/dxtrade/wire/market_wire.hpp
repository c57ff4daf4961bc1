#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json.hpp"
#include "model/price_quote.hpp"

// The price bodies of the stream: quotes, trades and day summaries, one element per symbol.
namespace velquor::dxtrade {

struct QuoteWire {
    std::optional<std::string> symbol;
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> mark_price;
    std::optional<std::int64_t> date;

    bool operator==(const QuoteWire&) const = default;
};

struct TradeWire {
    std::optional<std::string> symbol;
    std::optional<double> last;
    std::optional<std::int64_t> volume;
    std::optional<std::int64_t> quantity;  // read, not used
    std::optional<std::int64_t> time;
    std::optional<std::int64_t> last_direction;  // read, not used

    bool operator==(const TradeWire&) const = default;
};

/// Read only to check the body; summaries carry nothing the application uses.
struct SummaryWire {
    std::optional<std::string> symbol;
    std::optional<double> day_high;
    std::optional<double> day_low;
    std::optional<double> day_open;
    std::optional<double> day_close_price;
    std::optional<double> prev_day_close;
    std::optional<std::int64_t> open_interest;
    std::optional<std::int64_t> quantity;

    bool operator==(const SummaryWire&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, QuoteWire& out);
std::optional<std::string> read_json_value(const Json& j, TradeWire& out);
std::optional<std::string> read_json_value(const Json& j, SummaryWire& out);

/// {symbol, bid, ask, last ← markPrice, timestamp ← date}, one per element with a symbol, in
/// order; elements without a symbol are dropped.
std::vector<PriceQuote> to_price_quotes(std::vector<QuoteWire>&& quotes);

/// {symbol, last, timestamp ← time, volume}, one per element with a symbol, in order.
std::vector<PriceQuote> to_price_quotes(std::vector<TradeWire>&& trades);

}  // namespace velquor::dxtrade

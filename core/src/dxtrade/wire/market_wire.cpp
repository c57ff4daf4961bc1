/*
 * Reads quotes, trades and day summaries from JSON, and turns the first two into the common
 * PriceQuote form. Each reader passes on the error its RecordReader ends with. The two conversions
 * share one shape: they walk the elements in order, skip those without a symbol and move the
 * symbol text out, so the input vector is spent afterwards.
 */
#include "dxtrade/wire/market_wire.hpp"

#include <utility>

#include "model/record_reader.hpp"

namespace velquor::dxtrade {

std::optional<std::string> read_json_value(const Json& j, QuoteWire& out) {
    RecordReader r(j, "QuoteWire", 5);
    r.optional("symbol", out.symbol)
        .optional("bid", out.bid)
        .optional("ask", out.ask)
        .optional("markPrice", out.mark_price)
        .optional("date", out.date);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, TradeWire& out) {
    RecordReader r(j, "TradeWire", 6);
    r.optional("symbol", out.symbol)
        .optional("last", out.last)
        .optional("volume", out.volume)
        .optional("quantity", out.quantity)
        .optional("time", out.time)
        .optional("lastDirection", out.last_direction);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, SummaryWire& out) {
    RecordReader r(j, "SummaryWire", 8);
    r.optional("symbol", out.symbol)
        .optional("dayHigh", out.day_high)
        .optional("dayLow", out.day_low)
        .optional("dayOpen", out.day_open)
        .optional("dayClosePrice", out.day_close_price)
        .optional("prevDayClose", out.prev_day_close)
        .optional("openInterest", out.open_interest)
        .optional("quantity", out.quantity);
    return r.error();
}

std::vector<PriceQuote> to_price_quotes(std::vector<QuoteWire>&& quotes) {
    std::vector<PriceQuote> out;
    // An upper bound: three quotes of which one lacks a symbol give two entries.
    out.reserve(quotes.size());
    for (QuoteWire& q : quotes) {
        if (q.symbol) {
            // PriceQuote is filled by position, so a change to its member order must be followed
            // here and in the trade conversion. The mark price takes the place of the last price;
            // the volume stays empty.
            out.push_back(
                PriceQuote{std::move(*q.symbol), q.bid, q.ask, q.mark_price, q.date, std::nullopt,
                           std::nullopt});
        }
    }
    return out;
}

std::vector<PriceQuote> to_price_quotes(std::vector<TradeWire>&& trades) {
    std::vector<PriceQuote> out;
    out.reserve(trades.size());
    for (TradeWire& t : trades) {
        if (t.symbol) {
            // A trade knows no bid or ask, so both stay empty rather than 0.
            out.push_back(PriceQuote{std::move(*t.symbol), std::nullopt, std::nullopt, t.last,
                                     t.time, t.volume, std::nullopt});
        }
    }
    return out;
}

}  // namespace velquor::dxtrade

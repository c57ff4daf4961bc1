#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace velquor::sim {

/// The top of book of one stock. Prices are whole ticks (`per_unit` ticks make one dollar), so
/// they stay on the grid however often they move; sizes are shares.
struct Quote {
    long long per_unit = 100;
    long long anchor = 0;  ///< the walk stays within kQuoteBand ticks of it
    long long bid = 0;
    long long ask = 0;
    long long last = 0;
    long long bid_size = 0;
    long long ask_size = 0;
    long long last_size = 0;
    long long high = 0;
    long long low = 0;
    long long open = 0;
    long long close = 0;  ///< the previous day's
    long long volume = 0;
    long long last_time = 0;  ///< Unix seconds of the last trade

    double price(long long ticks) const { return static_cast<double>(ticks) / per_unit; }
    long long ticks(double price) const;
};

/// How far the walk may wander from the anchor, in ticks either way.
inline constexpr long long kQuoteBand = 30;

struct Trade {
    long long price = 0;
    long long size = 0;
    std::string exchange;
};

/// What one move of a quote changed, so only that goes out.
struct QuoteChange {
    bool bid = false;
    bool ask = false;
    bool bid_size = false;
    bool ask_size = false;
    bool high = false;
    bool low = false;
    std::optional<Trade> trade;

    bool quote_moved() const { return bid || ask || bid_size || ask_size; }
    bool any() const { return quote_moved() || trade.has_value(); }
};

/// The seeded generator behind every random move, so a run can be repeated.
using QuoteRandom = std::mt19937_64;

/// The quote a stock opens the simulation with: last at `price`, one tick either side.
Quote opening_quote(double price, double min_tick, long long now);

/// One step of the random walk: each side may move a tick, the spread stays 1-3 ticks, sizes
/// stay multiples of 100, and sometimes a trade prints at the bid or the ask.
QuoteChange walk(Quote& quote, QuoteRandom& random, long long now);

/// A trade of `size` shares at `price` ticks: last, volume, high and low follow.
QuoteChange trade(Quote& quote, long long price, long long size, std::string exchange,
                  long long now);

/// The market jumps: a trade at `price` ticks, quoted one tick either side, anchored there.
QuoteChange jump(Quote& quote, long long price, long long now);

/// Bid, ask and anchor move by `ticks`; last stays where the last trade printed.
QuoteChange shift(Quote& quote, long long ticks);

}  // namespace velquor::sim

/*
 * Moves one stock's quote in whole ticks and tells the caller what each move changed.
 * opening_quote builds the starting state; walk, trade, jump and shift then alter it in place and
 * return a QuoteChange. walk and shift send both sides through normalise, which holds them to the
 * band around the anchor, while jump sets a new anchor. Randomness comes only from the caller's
 * generator, so the same seed and the same calls repeat a run.
 */
#include "tws/quote.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace velquor::sim {

namespace {

constexpr std::array<std::string_view, 5> kTradeVenues = {"NASDAQ", "ARCA", "IEX", "EDGX",
                                                          "BATS"};

// -1 or +1 a quarter of the time each, otherwise 0.
long long tick_step(QuoteRandom& random) {
    switch (random() % 4) {
        case 0: return -1;
        case 1: return 1;
        default: return 0;
    }
}

// Gives 100 to `most` times 100 shares; `most` must be above zero, since it is the divisor.
long long round_lot(QuoteRandom& random, int most) {
    return static_cast<long long>(1 + random() % static_cast<unsigned>(most)) * 100;
}

// Inside the band, bid above zero, spread 1-3 ticks; the ask gives way to the bid.
void normalise(Quote& q) {
    // An anchor of 5 gives a band of 1 to 35, because 5 - 30 would put the bid below one tick.
    const long long low = std::max(1LL, q.anchor - kQuoteBand);
    const long long high = std::max(low + 1, q.anchor + kQuoteBand);
    // The bid stops a tick short of `high` to leave room for the ask: with `high` at 10030 and the
    // bid at 10029, the ask can only be 10030.
    q.bid = std::clamp(q.bid, low, high - 1);
    q.ask = std::clamp(q.ask, q.bid + 1, std::min(q.bid + 3, high));
}

void merge(QuoteChange& into, const QuoteChange& from) {
    into.bid |= from.bid;
    into.ask |= from.ask;
    into.bid_size |= from.bid_size;
    into.ask_size |= from.ask_size;
    into.high |= from.high;
    into.low |= from.low;
    // Flags add up, but a change has room for one trade, so the later one wins.
    if (from.trade) {
        into.trade = from.trade;
    }
}

QuoteChange compare(const Quote& before, const Quote& after) {
    QuoteChange c;
    c.bid = before.bid != after.bid;
    c.ask = before.ask != after.ask;
    c.bid_size = before.bid_size != after.bid_size;
    c.ask_size = before.ask_size != after.ask_size;
    return c;
}

}  // namespace

long long Quote::ticks(double value) const {
    // Rounds to the nearest tick, as a product such as 150.49 * 100 may land just under the whole
    // number.
    return std::llround(value * static_cast<double>(per_unit));
}

Quote opening_quote(double price, double min_tick, long long now) {
    Quote q;
    // A min_tick of 0.01 gives 100 ticks to the dollar; a tick above two dollars would round to 0
    // and is held at 1.
    q.per_unit = min_tick > 0 ? std::max(1LL, std::llround(1.0 / min_tick)) : 100;
    // At least 2, so that the bid one tick below is still above zero.
    q.last = std::max(2LL, q.ticks(price));
    q.anchor = q.last;
    q.bid = q.last - 1;
    q.ask = q.last + 1;
    q.bid_size = 300;
    q.ask_size = 200;
    q.last_size = 100;
    // For a last of 15050 this gives close 14980, open 15000, high 15075 and low 14970, so low <=
    // last <= high from the start.
    q.close = std::max(1LL, q.last - 70);
    q.open = q.close + 20;
    q.high = std::max(q.open, q.last) + 25;
    q.low = std::max(1LL, std::min(q.open, q.last) - 30);
    q.volume = 1250000;
    q.last_time = now;
    return q;
}

QuoteChange walk(Quote& quote, QuoteRandom& random, long long now) {
    const Quote before = quote;
    // Each draw has its own statement, which fixes the order the generator is read in and so the
    // moves a seed gives.
    quote.bid += tick_step(random);
    quote.ask += tick_step(random);
    normalise(quote);
    // A new price level brings its own size; a standing one changes now and then.
    const bool bid_size_moves = random() % 4 == 0;
    const bool ask_size_moves = random() % 4 == 0;
    if (quote.bid != before.bid || bid_size_moves) {
        quote.bid_size = round_lot(random, 10);
    }
    if (quote.ask != before.ask || ask_size_moves) {
        quote.ask_size = round_lot(random, 10);
    }
    QuoteChange change = compare(before, quote);
    if (random() % 4 == 0) {
        const long long price = random() % 2 == 0 ? quote.bid : quote.ask;
        const long long size = round_lot(random, 5);
        const auto venue = kTradeVenues[random() % kTradeVenues.size()];
        merge(change, trade(quote, price, size, std::string(venue), now));
    }
    return change;
}

QuoteChange trade(Quote& quote, long long price, long long size, std::string exchange,
                  long long now) {
    QuoteChange change;
    quote.last = price;
    quote.last_size = size;
    quote.volume += size;
    quote.last_time = now;
    if (price > quote.high) {
        quote.high = price;
        change.high = true;
    }
    if (price < quote.low) {
        quote.low = price;
        change.low = true;
    }
    change.trade = Trade{price, size, std::move(exchange)};
    return change;
}

QuoteChange jump(Quote& quote, long long price, long long now) {
    const Quote before = quote;
    // The floor of 2 keeps the bid at 1 or more, as in opening_quote.
    price = std::max(2LL, price);
    quote.anchor = price;
    quote.bid = price - 1;
    quote.ask = price + 1;
    QuoteChange change = compare(before, quote);
    merge(change, trade(quote, price, 100, "NASDAQ", now));
    return change;
}

QuoteChange shift(Quote& quote, long long ticks) {
    const Quote before = quote;
    quote.anchor += ticks;
    quote.bid += ticks;
    quote.ask += ticks;
    // The sides and the anchor move together, so this matters only near the lowest prices, where
    // the band is cut off at 1.
    normalise(quote);
    return compare(before, quote);
}

}  // namespace velquor::sim

/*
 * Turns a top-of-book quote into the tick messages of one subscription, appended into a single
 * string. A new subscription gets the whole picture from quote_burst; after that, quote_ticks
 * sends just what a QuoteChange marks as moved. Both pick one table of tick ids, live or delayed,
 * and build on the same helpers, so the two kinds of subscription differ in ids and quote mask but
 * not in values or order.
 */
#include "tws/tick_stream.hpp"

#include "tws/messages.hpp"

namespace velquor::sim {

namespace {

struct TickIds {
    int bid_size, bid, ask, ask_size, last, last_size, high, low, volume, close, open,
        last_time, halted;
    int quote_mask;  // live quotes can be traded against at once; delayed ones cannot
};

// Filled by position, so the values must follow the member order of TickIds, where bid_size comes
// before bid but ask before ask_size. A swapped pair would still compile and send sizes under
// price ids.
constexpr TickIds kLive = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 45, 49, 1};
constexpr TickIds kDelayed = {69, 66, 67, 70, 68, 71, 72, 73, 74, 75, 76, 88, 90, 0};

const TickIds& ids_for(bool delayed) { return delayed ? kDelayed : kLive; }

double shares(long long size) { return static_cast<double>(size); }

std::string priced(int id, int price_tick, int size_tick, const Quote& q, long long price,
                   long long size, int mask) {
    // The size goes out twice, inside the price message and again as a size tick of its own.
    return tick_price(id, price_tick, q.price(price), shares(size), mask) +
           tick_size(id, size_tick, shares(size));
}

std::string plain_price(int id, int tick, const Quote& q, long long price) {
    return tick_price(id, tick, q.price(price), 0, 0);
}

}  // namespace

std::string quote_burst(int request_id, const Quote& q, bool delayed) {
    const auto& t = ids_for(delayed);
    std::string out;
    out += priced(request_id, t.bid, t.bid_size, q, q.bid, q.bid_size, t.quote_mask);
    out += priced(request_id, t.ask, t.ask_size, q, q.ask, q.ask_size, t.quote_mask);
    out += priced(request_id, t.last, t.last_size, q, q.last, q.last_size, 0);
    out += plain_price(request_id, t.high, q, q.high);
    out += plain_price(request_id, t.low, q, q.low);
    out += plain_price(request_id, t.close, q, q.close);
    out += plain_price(request_id, t.open, q, q.open);
    out += tick_size(request_id, t.volume, shares(q.volume));
    out += tick_string(request_id, t.last_time, std::to_string(q.last_time));
    out += tick_generic(request_id, t.halted, 0);
    return out;
}

// Expects `q` as it stands after the change, because volume, time, high and low are read from it.
// A change that marks nothing gives an empty string.
std::string quote_ticks(int request_id, const Quote& q, const QuoteChange& change,
                        bool delayed) {
    const auto& t = ids_for(delayed);
    std::string out;
    if (change.bid) {
        out += priced(request_id, t.bid, t.bid_size, q, q.bid, q.bid_size, t.quote_mask);
    } else if (change.bid_size) {
        // Reached only when the price held still, since priced() would already have sent this
        // size.
        out += tick_size(request_id, t.bid_size, shares(q.bid_size));
    }
    if (change.ask) {
        out += priced(request_id, t.ask, t.ask_size, q, q.ask, q.ask_size, t.quote_mask);
    } else if (change.ask_size) {
        out += tick_size(request_id, t.ask_size, shares(q.ask_size));
    }
    if (change.trade) {
        out += priced(request_id, t.last, t.last_size, q, change.trade->price,
                      change.trade->size, 0);
        out += tick_size(request_id, t.volume, shares(q.volume));
        out += tick_string(request_id, t.last_time, std::to_string(q.last_time));
    }
    if (change.high) {
        out += plain_price(request_id, t.high, q, q.high);
    }
    if (change.low) {
        out += plain_price(request_id, t.low, q, q.low);
    }
    return out;
}

}  // namespace velquor::sim

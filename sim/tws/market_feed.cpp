/*
 * Keeps three lists of subscriptions, for quotes, depth and tick-by-tick data, and sends each
 * subscriber the messages a quote change calls for. An entry is found by session and request id
 * when a client adds or cancels, and by con_id when a listing moves. On each step, watched
 * listings take a random move, and the resulting change goes through publish to the entries of all
 * three lists; publish also accepts a change made elsewhere. Depth and midpoint entries remember
 * what they last sent, so sending updates them. Entries hold plain session pointers, so drop must
 * run before a session is destroyed.
 */
#include "tws/market_feed.hpp"

#include <algorithm>
#include <chrono>

#include "tws/messages.hpp"
#include "tws/server_state.hpp"
#include "tws/tick_stream.hpp"

namespace velquor::sim {

long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Matching is case-sensitive: "BidAsk" gives BidAsk, "bidask" gives nullopt.
std::optional<TickByTickKind> tick_by_tick_kind(std::string_view name) {
    if (name == "Last") return TickByTickKind::Last;
    if (name == "AllLast") return TickByTickKind::AllLast;
    if (name == "BidAsk") return TickByTickKind::BidAsk;
    if (name == "MidPoint") return TickByTickKind::MidPoint;
    return std::nullopt;
}

// One generic lambda serves all three lists because their entry types share the fields session and
// request_id. Ids are scoped to a connection, so two sessions may use the same number.
bool MarketFeed::in_use(const Session* session, int request_id) const {
    const auto same = [&](const auto& w) {
        return w.session == session && w.request_id == request_id;
    };
    return std::ranges::any_of(quotes_, same) || std::ranges::any_of(depths_, same) ||
           std::ranges::any_of(ticks_, same);
}

// Adds the entry without looking for a duplicate id and sends nothing; in_use is the way to check
// first.
void MarketFeed::add_quotes(Session* session, int request_id, int con_id, bool delayed) {
    quotes_.push_back({session, request_id, con_id, delayed});
}

bool MarketFeed::remove_quotes(const Session* session, int request_id) {
    return std::erase_if(quotes_, [&](const QuoteWatch& w) {
               return w.session == session && w.request_id == request_id;
           }) > 0;
}

void MarketFeed::add_depth(Session* session, int request_id, const Listing& listing, int rows,
                           bool smart) {
    depths_.push_back({session, request_id, listing.con_id, smart, DepthBook(rows)});
    // Passes the stored entry, not a copy, so the book that produced the first rows is the same
    // one that later updates continue from.
    send_depth(depths_.back(), listing.quote);
}

bool MarketFeed::remove_depth(const Session* session, int request_id, bool smart) {
    return std::erase_if(depths_, [&](const DepthWatch& w) {
               return w.session == session && w.request_id == request_id && w.smart == smart;
           }) > 0;
}

void MarketFeed::add_tick_by_tick(Session* session, int request_id, int con_id,
                                  TickByTickKind kind, bool ignore_size) {
    ticks_.push_back({session, request_id, con_id, kind, ignore_size});
}

// Gives no result, so unlike the two removals above it does not tell the caller whether the id was
// known.
void MarketFeed::remove_tick_by_tick(const Session* session, int request_id) {
    std::erase_if(ticks_, [&](const TickWatch& w) {
        return w.session == session && w.request_id == request_id;
    });
}

void MarketFeed::drop(const Session* session) {
    const auto mine = [&](const auto& w) { return w.session == session; };
    std::erase_if(quotes_, mine);
    std::erase_if(depths_, mine);
    std::erase_if(ticks_, mine);
}

bool MarketFeed::watched(int con_id) const {
    const auto on = [&](const auto& w) { return w.con_id == con_id; };
    return std::ranges::any_of(quotes_, on) || std::ranges::any_of(depths_, on) ||
           std::ranges::any_of(ticks_, on);
}

void MarketFeed::step(std::vector<Listing>& listings, long long now) {
    // In the listings' order, so a seed gives the same moves whatever was subscribed first.
    for (auto& listing : listings) {
        // All listings draw from the one random_, and an unwatched listing takes no draw. The
        // moves therefore repeat for a seed only if the same listings are watched at the same
        // steps.
        if (watched(listing.con_id)) {
            // Moves listing.quote in place and returns what changed, so publish already reads the
            // new values.
            const auto change = walk(listing.quote, random_, now);
            publish(listing, change, now);
        }
    }
}

void MarketFeed::publish(const Listing& listing, const QuoteChange& change, long long now) {
    if (!change.any()) {
        return;
    }
    const auto& quote = listing.quote;
    for (const auto& w : quotes_) {
        if (w.con_id == listing.con_id) {
            w.session->send(quote_ticks(w.request_id, quote, change, w.delayed));
        }
    }
    for (auto& w : depths_) {
        // A trade that leaves the quote where it was sends no depth rows.
        if (w.con_id == listing.con_id && change.quote_moved()) {
            send_depth(w, quote);
        }
    }
    for (auto& w : ticks_) {
        if (w.con_id == listing.con_id) {
            send_tick_by_tick(w, quote, change, now);
        }
    }
}

void MarketFeed::send_depth(DepthWatch& w, const Quote& quote) {
    std::string out;
    // Collects the messages for all row operations into one buffer, so the client gets a whole
    // book change in a single send.
    for (const auto& op : w.book.follow(quote)) {
        const double price = quote.price(op.row.price);
        const auto size = static_cast<double>(op.row.size);
        // A smart subscription gets rows that name their venue, with the smart flag set; the
        // others get the plain form without a venue.
        out += w.smart ? market_depth_l2(w.request_id, op.position, op.row.venue, op.operation,
                                         op.side, price, size, true)
                       : market_depth(w.request_id, op.position, op.operation, op.side, price,
                                      size);
    }
    if (!out.empty()) {
        w.session->send(out);
    }
}

void MarketFeed::send_tick_by_tick(TickWatch& w, const Quote& q, const QuoteChange& change,
                                   long long now) {
    switch (w.kind) {
        // Both kinds report the same trades and differ only in the type code, 1 or 2, taken from
        // the enum value. The time sent is that of the trade, not now.
        case TickByTickKind::Last:
        case TickByTickKind::AllLast:
            if (const auto& t = change.trade) {
                w.session->send(tick_by_tick_trade(w.request_id, static_cast<int>(w.kind),
                                                   q.last_time, q.price(t->price),
                                                   static_cast<double>(t->size), t->exchange));
            }
            break;
        case TickByTickKind::BidAsk:
            // With ignore_size set, a change in size alone sends nothing. Once a price moves, the
            // message carries both current sizes either way.
            if (change.bid || change.ask ||
                (!w.ignore_size && (change.bid_size || change.ask_size))) {
                w.session->send(tick_by_tick_bid_ask(w.request_id, now, q.price(q.bid),
                                                     q.price(q.ask),
                                                     static_cast<double>(q.bid_size),
                                                     static_cast<double>(q.ask_size)));
            }
            break;
        case TickByTickKind::MidPoint:
            // Comparing the sum avoids fractions. With bid 10000, ask 10001 and per_unit 100, mid
            // is 20001 and the price sent is 20001 / 200 = 100.005. If the bid rises a tick while
            // the ask falls one, the sum is unchanged and nothing is sent.
            if (const long long mid = q.bid + q.ask; mid != w.last_mid) {
                w.last_mid = mid;
                w.session->send(tick_by_tick_mid_point(
                    w.request_id, now, static_cast<double>(mid) / (2.0 * q.per_unit)));
            }
            break;
    }
}

}  // namespace velquor::sim

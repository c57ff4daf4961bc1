/*
 * Keeps the open TWS market-data requests in line with the symbols asked for and turns the answers
 * into broker events. Wishes open, refresh or close requests; incoming messages are matched by
 * request id to a quote line, a book or a trade stream, and data for an id that is not open is
 * dropped. requests_, recency_, quotes_ and books_ share those ids, so start_request and stop
 * change them together. Refused symbols are remembered in refused_, and later wishes skip them.
 * The bool results pass on what out_ returned, and false ends the work under way.
 */
#include "ibkr/market_feed.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ibkr/tws/fields.hpp"

namespace velquor::ibkr {

namespace {

// Tick types of the top-of-book stream, live and delayed.
constexpr int kBid = 1, kAsk = 2, kLast = 4, kVolume = 8, kLastTime = 45;
constexpr int kDelayedBid = 66, kDelayedAsk = 67, kDelayedLast = 68, kDelayedVolume = 74,
              kDelayedLastTime = 88;

// Error codes about market-data requests.
constexpr int kNotSubscribed = 354;
constexpr int kNeedsApiSubscription = 10089;
constexpr int kPartlyNotSubscribed = 10090;
constexpr int kPartlyNeedsApiSubscription = 10091;
constexpr int kDisplayingDelayed = 10167;
constexpr int kDepthReset = 317;
constexpr int kConnectivityRestoredDataLost = 1101;

// The index is a Kind cast to int, so the names must stay in the order of its enumerators.
std::string_view what_of(int kind_index) {
    static constexpr std::string_view names[] = {"Market data", "Market depth", "Time & sales"};
    return names[kind_index];
}

// An empty field differs from every value, so a first price of 0 still counts as a change, while a
// repeated price does not.
bool set_if_changed(std::optional<double>& field, double value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// -1 or 0 without a size is TWS's "no value for this field now".
bool is_price(double price, const std::optional<double>& size) {
    // A price of 0 with a size of 200 passes; 0 without a size, a negative price, NaN and infinity
    // do not.
    return std::isfinite(price) && (price > 0.0 || (price == 0.0 && size.value_or(0.0) > 0.0));
}

}  // namespace

MarketFeed::MarketFeed(MarketLink& link, MarketDataMode mode, MarketFeedLimits limits,
                       EventOut out, LineSink log)
    : link_(link), mode_(mode), limits_(limits), out_(std::move(out)), log_(std::move(log)) {}

// Must run before requests are opened, since the data type applies to the requests that follow it.
// restart_all calls it again, which in live mode also clears delayed_type_sent_, so the switch to
// delayed data can be sent once more. A failed send is only logged.
void MarketFeed::start() {
    const auto kind =
        mode_ == MarketDataMode::Delayed ? tws::MarketDataKind::Delayed : tws::MarketDataKind::Live;
    delayed_type_sent_ = mode_ == MarketDataMode::Delayed;
    if (auto sent = link_.set_market_data_type(kind); !sent) {
        log_(fmt::format("[ibkr] market data type not sent: {}", sent.error().message));
    }
}

// False means an event was not accepted, and the symbols left in the wish are then not handled.
bool MarketFeed::want(const MarketWish& wish) {
    using K = MarketWish::Kind;
    switch (wish.kind) {
        case K::Quotes:
            return want_quotes(wish.symbols);
        case K::AddDepth:
        case K::AddTrades: {
            const Kind kind = wish.kind == K::AddDepth ? Kind::Depth : Kind::Trades;
            const std::size_t bound =
                kind == Kind::Depth ? limits_.depth_books : limits_.trade_streams;
            // The bound holds within one wish too: with room for 3 books and none open, a wish for
            // A, B, C and D closes A to open D.
            for (const auto& symbol : wish.symbols) {
                if (!add(kind, symbol, bound)) {
                    return false;
                }
            }
            return true;
        }
        case K::RemoveDepth:
        case K::RemoveTrades:
            for (const auto& symbol : wish.symbols) {
                remove(wish.kind == K::RemoveDepth ? Kind::Depth : Kind::Trades, symbol);
            }
            return true;
    }
    return true;
}

// The bound can grow for one wish and shrink for the next. With quote_lines at 3, a wish for five
// symbols may keep five lines open; a later wish for one new symbol closes three of them and opens
// its own, which makes three again.
bool MarketFeed::want_quotes(const std::vector<std::string>& symbols) {
    // The last symbol asked for is the one on screen now: it ends up the most recent. The
    // symbols of one wish are shown together (a watchlist and the active symbol), so none of
    // them closes another's line, or every wish would cancel and ask again in a circle.
    const std::size_t bound = std::max(limits_.quote_lines, symbols.size());
    for (const auto& symbol : symbols) {
        if (!add(Kind::Quotes, symbol, bound)) {
            return false;
        }
    }
    return true;
}

bool MarketFeed::add(Kind kind, const std::string& symbol, std::size_t bound) {
    // Skipping counts as success, so the other symbols of the wish still get their turn, and a
    // refused symbol does not bring its notice up again.
    if (symbol.empty() || refused_.contains({kind, symbol})) {
        return true;
    }
    // A symbol that is already open gets no second request; it only moves to the front, which
    // makes it the last of its kind to be evicted.
    if (const auto id = id_of(kind, symbol)) {
        recency_.remove(*id);
        recency_.push_front(*id);
        return true;
    }
    // Places are freed before the new request goes out. A loop is needed because an earlier,
    // larger quotes wish may have left more lines open than the bound now allows. A bound of 0
    // means no limit.
    while (bound > 0 && open_count(kind) >= bound) {
        evict_oldest(kind);
    }
    return start_request(kind, symbol);
}

// A symbol without an open request is ignored, so repeated removals do no harm.
void MarketFeed::remove(Kind kind, const std::string& symbol) {
    if (const auto id = id_of(kind, symbol)) {
        stop(*id, true);
    }
}

bool MarketFeed::start_request(Kind kind, const std::string& symbol) {
    const auto contract = link_.contract_for(symbol);
    // A symbol with no contract is refused for good and the user is told. A request that merely
    // could not be sent, further down, is logged and not remembered, so the next wish tries it
    // again.
    if (!contract) {
        refused_.insert({kind, symbol});
        return out_(event::Notice{fmt::format("{} for {} refused: {}",
                                              what_of(static_cast<int>(kind)), symbol,
                                              contract.error().message)});
    }
    const Result<int> id = kind == Kind::Quotes  ? link_.request_quotes(*contract)
                           : kind == Kind::Depth ? link_.request_depth(*contract, limits_.depth_rows)
                                                 : link_.request_trades(*contract);
    if (!id) {
        log_(fmt::format("[ibkr] {} request for {} not sent: {}", what_of(static_cast<int>(kind)),
                         symbol, id.error().message));
        return true;
    }
    requests_[*id] = Request{kind, symbol};
    recency_.push_front(*id);
    if (kind == Kind::Quotes) {
        quotes_[*id].shown.symbol = symbol;
    } else if (kind == Kind::Depth) {
        // At least one row is kept, and a negative depth_rows cannot turn into a huge size in the
        // cast.
        books_.emplace(*id, DepthBook(static_cast<std::size_t>(std::max(1, limits_.depth_rows))));
    }
    return true;
}

// Removes all trace of a request. With tell_tws false nothing is cancelled at TWS and the link
// only forgets the id; that is for requests TWS has refused or lost. An unknown id changes
// nothing.
void MarketFeed::stop(int request_id, bool tell_tws) {
    const auto found = requests_.find(request_id);
    if (found == requests_.end()) {
        return;
    }
    if (!tell_tws) {
        link_.forget(request_id);
    } else if (found->second.kind == Kind::Quotes) {
        link_.cancel_quotes(request_id);
    } else if (found->second.kind == Kind::Depth) {
        link_.cancel_depth(request_id);
    } else {
        link_.cancel_trades(request_id);
    }
    // The kind was read from this entry above, so it is erased only now. Erasing an id that
    // quotes_ or books_ lacks does nothing, so no check of the kind is needed.
    requests_.erase(found);
    recency_.remove(request_id);
    quotes_.erase(request_id);
    books_.erase(request_id);
}

// Both kind and symbol must match, because one symbol can have quotes, depth and trades open at
// once, each under its own id.
std::optional<int> MarketFeed::id_of(Kind kind, const std::string& symbol) const {
    for (const auto& [id, request] : requests_) {
        if (request.kind == kind && request.symbol == symbol) {
            return id;
        }
    }
    return std::nullopt;
}

std::size_t MarketFeed::open_count(Kind kind) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        requests_, [kind](const auto& entry) { return entry.second.kind == kind; }));
}

// recency_ mixes all kinds, newest first, so the walk starts at the back and stops at the first
// request of the wanted kind.
void MarketFeed::evict_oldest(Kind kind) {
    for (auto it = recency_.rbegin(); it != recency_.rend(); ++it) {
        if (requests_.at(*it).kind == kind) {
            // stop removes the element the iterator stands on, so the loop must not go on after
            // it.
            stop(*it, true);
            return;
        }
    }
}

bool MarketFeed::on_message(const tws::MarketMessage& message) {
    return std::visit(
        [this](const auto& m) -> bool {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, tws::TickPrice>) {
                // An unusable price leaves the shown one in place instead of clearing it.
                if (!is_price(m.price, m.size)) {
                    return true;
                }
                return on_tick(m.request_id, [&m](PriceQuote& q) {
                    switch (m.tick_type) {
                        case kBid: case kDelayedBid: return set_if_changed(q.bid, m.price);
                        case kAsk: case kDelayedAsk: return set_if_changed(q.ask, m.price);
                        case kLast: case kDelayedLast: return set_if_changed(q.last, m.price);
                        default: return false;
                    }
                });
            } else if constexpr (std::is_same_v<T, tws::TickSize>) {
                if ((m.tick_type != kVolume && m.tick_type != kDelayedVolume) || !m.size) {
                    return true;
                }
                // The cast drops any fraction of the size.
                const auto volume = static_cast<std::int64_t>(*m.size);
                return on_tick(m.request_id, [volume](PriceQuote& q) {
                    // exchange stores the new volume and hands back the old one, so the comparison
                    // is true only when the volume changed.
                    return std::exchange(q.volume, volume) != volume;
                });
            } else if constexpr (std::is_same_v<T, tws::TickString>) {
                if (m.tick_type != kLastTime && m.tick_type != kDelayedLastTime) {
                    return true;
                }
                const auto seconds = tws::parse_integer(m.value);
                if (!seconds || *seconds <= 0) {
                    return true;
                }
                // TWS sends this time in seconds, while quotes carry milliseconds.
                const std::int64_t millis = *seconds * 1000;
                return on_tick(m.request_id, [millis](PriceQuote& q) {
                    return std::exchange(q.timestamp, millis) != millis;
                });
            } else if constexpr (std::is_same_v<T, tws::MarketDataTypeNote>) {
                return on_type(m);
            } else if constexpr (std::is_same_v<T, tws::DepthRow>) {
                return on_depth(m);
            } else if constexpr (std::is_same_v<T, tws::TickByTickTrade>) {
                return on_trade(m);
            } else if constexpr (std::is_same_v<T, tws::ErrorMessage>) {
                return on_error(m);
            } else {
                return true;  // a nudge: the caller looks at the wishes
            }
        },
        message);
}

// change edits the shown quote in place and says whether anything moved; the copy taken before it
// then shows which fields to send. If the bid goes from 10.00 to 10.01, the update holds the
// symbol, the new bid and the delayed flag, and its other fields stay empty.
bool MarketFeed::on_tick(int request_id, const std::function<bool(PriceQuote&)>& change) {
    const auto line = quotes_.find(request_id);
    if (line == quotes_.end()) {
        return true;
    }
    PriceQuote& shown = line->second.shown;
    const PriceQuote before = shown;
    if (!change(shown)) {
        return true;
    }
    // Only what changed goes out: the account state keeps the fields an update lacks.
    PriceQuote update{shown.symbol, {}, {}, {}, {}, {}, shown.delayed};
    if (shown.bid != before.bid) update.bid = shown.bid;
    if (shown.ask != before.ask) update.ask = shown.ask;
    if (shown.last != before.last) update.last = shown.last;
    if (shown.timestamp != before.timestamp) update.timestamp = shown.timestamp;
    if (shown.volume != before.volume) update.volume = shown.volume;
    return out_(event::PriceUpdate{std::move(update)});
}

bool MarketFeed::on_type(const tws::MarketDataTypeNote& note) {
    const auto delayed = note.type == static_cast<int>(tws::MarketDataKind::Delayed) ||
                         note.type == static_cast<int>(tws::MarketDataKind::DelayedFrozen);
    return mark_delayed(note.request_id, delayed);
}

// type_known lets the first note through even when it equals the flag's starting value, so the
// receiver learns the type once; after that only a change sends an update.
bool MarketFeed::mark_delayed(int request_id, bool delayed) {
    const auto line = quotes_.find(request_id);
    if (line == quotes_.end()) {
        return true;
    }
    PriceQuote& shown = line->second.shown;
    if (line->second.type_known && shown.delayed == delayed) {
        return true;
    }
    line->second.type_known = true;
    shown.delayed = delayed;
    PriceQuote update;
    update.symbol = shown.symbol;
    update.delayed = delayed;
    return out_(event::PriceUpdate{std::move(update)});
}

// Each accepted row sends the whole book, not just the row. A row the book refuses changed
// nothing, so it sends no event.
bool MarketFeed::on_depth(const tws::DepthRow& row) {
    const auto book = books_.find(row.request_id);
    if (book == books_.end() || !book->second.apply(row)) {
        return true;
    }
    return out_(book->second.to_event(requests_.at(row.request_id).symbol));
}

bool MarketFeed::on_trade(const tws::TickByTickTrade& trade) {
    const auto request = requests_.find(trade.request_id);
    if (request == requests_.end() || request->second.kind != Kind::Trades) {
        return true;
    }
    event::TimeAndSale print;
    print.symbol = request->second.symbol;
    print.time = trade.time * 1000;
    // An empty exchange leaves the code unset instead of passing on empty text.
    if (!trade.exchange.empty()) {
        print.exchange_code = trade.exchange;
    }
    print.price = trade.price;
    print.size = trade.size;
    return out_(std::move(print));
}

bool MarketFeed::on_error(const tws::ErrorMessage& error) {
    // An id of -1 marks a message about the connection, not about one request. Of these only the
    // loss of market data needs action here, because TWS then no longer serves the open requests.
    if (error.id == -1) {
        return error.code == kConnectivityRestoredDataLost ? restart_all() : true;
    }
    const auto found = requests_.find(error.id);
    if (found == requests_.end()) {
        return true;
    }
    // This must be a copy: stop erases the map entry on the paths below, and the kind and symbol
    // are still used after that.
    const Request request = found->second;
    if (request.kind == Kind::Quotes) {
        return on_quote_error(error.id, request, error);
    }
    if (tws::is_notice_code(error.code)) {
        log_(fmt::format("[ibkr] {} for {}: TWS notice {}: {}",
                         what_of(static_cast<int>(request.kind)), request.symbol, error.code,
                         error.message));
        return true;
    }
    // The request stays open after a reset. Sending the emptied book makes the receiver drop the
    // old rows before new ones arrive.
    if (request.kind == Kind::Depth && error.code == kDepthReset) {
        auto& book = books_.at(error.id);
        book.clear();
        return out_(book.to_event(request.symbol));
    }
    return refuse(error.id, request, fmt::format("TWS error {}: {}", error.code, error.message));
}

// Sorts the codes into three outcomes: the line goes on, perhaps marked delayed; it is opened once
// more for delayed data; or it is refused. A break leads to the refusal at the end.
bool MarketFeed::on_quote_error(int request_id, const Request& request,
                                const tws::ErrorMessage& error) {
    switch (error.code) {
        case kDisplayingDelayed:
            return mark_delayed(request_id, true);
        case kPartlyNotSubscribed:
        case kPartlyNeedsApiSubscription:
            return true;  // the other ticks keep coming
        case kNotSubscribed:
        case kNeedsApiSubscription:
            if (!quotes_.at(request_id).retried_delayed) {
                // No live subscription: ask again for delayed data, which TWS then sends
                // for this symbol (and live data where the account has it).
                log_(fmt::format("[ibkr] no live data for {}: asking for delayed data",
                                 request.symbol));
                // The old line and its flags go away here, so retried_delayed has to be set again
                // on the new id below.
                stop(request_id, false);
                // The type holds for the whole connection, so one send serves all symbols, and it
                // has to precede the new request.
                if (!delayed_type_sent_) {
                    delayed_type_sent_ = true;
                    (void)link_.set_market_data_type(tws::MarketDataKind::Delayed);
                }
                if (!start_request(Kind::Quotes, request.symbol)) {
                    return false;
                }
                // There is no id when the contract was refused or the request could not be sent;
                // then nothing is left to mark.
                if (const auto id = id_of(Kind::Quotes, request.symbol)) {
                    // A second subscription error on the new line finds this flag and ends in a
                    // refusal, so the retry cannot loop.
                    quotes_.at(*id).retried_delayed = true;
                    return mark_delayed(*id, true);
                }
                return true;
            }
            break;
        default:
            if (tws::is_notice_code(error.code)) {
                return true;
            }
    }
    return refuse(request_id, request,
                  fmt::format("TWS error {}: {}", error.code, error.message));
}

// The request passed in must not refer to the entry in requests_, because stop erases that entry
// before the kind and symbol are read.
bool MarketFeed::refuse(int request_id, const Request& request, const std::string& reason) {
    stop(request_id, false);
    refused_.insert({request.kind, request.symbol});
    const auto what = what_of(static_cast<int>(request.kind));
    log_(fmt::format("[ibkr] {} for {} refused: {}", what, request.symbol, reason));
    return out_(event::Notice{fmt::format("{} for {} refused: {}", what, request.symbol, reason)});
}

bool MarketFeed::restart_all() {
    log_("[ibkr] TWS lost its market data: asking again");
    // Collected oldest first, because start_request puts each new id at the front: with C, B, A in
    // recency_, the calls run A, B, C and leave C, B, A again.
    std::vector<Request> running;
    for (auto it = recency_.rbegin(); it != recency_.rend(); ++it) {
        running.push_back(requests_.at(*it));
    }
    // Walks a copy, since stop removes ids from recency_ itself.
    for (const int id : std::vector<int>(recency_.begin(), recency_.end())) {
        stop(id, false);
    }
    start();
    // Goes straight to start_request, not through add: these requests were all open a moment ago,
    // so none has to be evicted. Books start empty and quotes are learned afresh.
    for (const auto& request : running) {
        if (!start_request(request.kind, request.symbol)) {
            return false;
        }
    }
    return true;
}

}  // namespace velquor::ibkr

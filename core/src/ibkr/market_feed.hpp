#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

#include "broker/broker_event.hpp"
#include "ibkr/depth_book.hpp"
#include "ibkr/line_sink.hpp"
#include "ibkr/market_link.hpp"
#include "ibkr/market_wishes.hpp"
#include "ibkr/tws/market_data.hpp"

namespace velquor::ibkr {

/// Which market data the backend asks TWS for.
enum class MarketDataMode {
    /// Live data; a symbol without a live subscription falls back to delayed data.
    Live,
    /// Delayed data from the start (live where the account has it anyway).
    Delayed,
};

struct MarketFeedLimits {
    /// Top-of-book lines kept open; the least recently asked for goes first. One wish's
    /// symbols are all kept, however many.
    std::size_t quote_lines = 4;
    /// Depth requests kept open (TWS allows 3 by default).
    std::size_t depth_books = 3;
    /// Rows per side of a book.
    int depth_rows = 10;
    /// Tick-by-tick requests kept open.
    std::size_t trade_streams = 3;
};

/// Turns the application's wishes into TWS market-data requests and TWS's answers into the
/// same `PriceUpdate`, `Depth` and `TimeAndSale` events the DXtrade stream gives. A request
/// TWS refuses gives one `Notice` and is not asked again. Lives on the market-data thread.
class MarketFeed {
public:
    /// False when the application has gone.
    using EventOut = std::function<bool(BrokerEvent)>;

    MarketFeed(MarketLink& link, MarketDataMode mode, MarketFeedLimits limits, EventOut out,
               LineSink log);

    /// Tells TWS which data type to send; once, before any request.
    void start();
    bool want(const MarketWish& wish);
    bool on_message(const tws::MarketMessage& message);

private:
    enum class Kind { Quotes, Depth, Trades };
    struct Request {
        Kind kind = Kind::Quotes;
        std::string symbol;
    };
    struct QuoteLine {
        PriceQuote shown;     // what the application was last told
        bool type_known = false;
        bool retried_delayed = false;
    };

    bool want_quotes(const std::vector<std::string>& symbols);
    /// Opens `symbol`'s request of `kind`, closing the least recent while `bound` are open.
    bool add(Kind kind, const std::string& symbol, std::size_t bound);
    void remove(Kind kind, const std::string& symbol);
    bool start_request(Kind kind, const std::string& symbol);
    void stop(int request_id, bool tell_tws);
    std::optional<int> id_of(Kind kind, const std::string& symbol) const;
    std::size_t open_count(Kind kind) const;
    void evict_oldest(Kind kind);

    bool on_tick(int request_id, const std::function<bool(PriceQuote&)>& change);
    bool on_type(const tws::MarketDataTypeNote& note);
    bool on_depth(const tws::DepthRow& row);
    bool on_trade(const tws::TickByTickTrade& trade);
    bool on_error(const tws::ErrorMessage& error);
    bool on_quote_error(int request_id, const Request& request, const tws::ErrorMessage& error);
    bool mark_delayed(int request_id, bool delayed);
    bool refuse(int request_id, const Request& request, const std::string& reason);
    bool restart_all();

    MarketLink& link_;
    MarketDataMode mode_;
    MarketFeedLimits limits_;
    EventOut out_;
    LineSink log_;
    bool delayed_type_sent_ = false;
    std::map<int, Request> requests_;
    std::list<int> recency_;  // request ids, most recently wanted first
    std::map<int, QuoteLine> quotes_;
    std::map<int, DepthBook> books_;
    std::set<std::pair<Kind, std::string>> refused_;
};

}  // namespace velquor::ibkr

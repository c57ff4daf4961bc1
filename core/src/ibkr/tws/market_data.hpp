#pragma once

#include <optional>
#include <string>
#include <variant>

#include "ibkr/tws/types.hpp"

namespace velquor::tws {

/// What `reqMarketDataType` asks for and `marketDataType` reports per request.
enum class MarketDataKind { Live = 1, Frozen = 2, Delayed = 3, DelayedFrozen = 4 };

/// One tickPrice: a price field of a top-of-book request, with the size that travels with
/// bid, ask and last (absent when TWS left it empty).
struct TickPrice {
    int request_id = 0;
    int tick_type = 0;
    double price = 0.0;
    std::optional<double> size;
    int attributes = 0;

    bool operator==(const TickPrice&) const = default;
};

/// One tickSize.
struct TickSize {
    int request_id = 0;
    int tick_type = 0;
    std::optional<double> size;

    bool operator==(const TickSize&) const = default;
};

/// One tickString (last trade time, exchanges, RT volume).
struct TickString {
    int request_id = 0;
    int tick_type = 0;
    std::string value;

    bool operator==(const TickString&) const = default;
};

/// One marketDataType: what a top-of-book request actually delivers.
struct MarketDataTypeNote {
    int request_id = 0;
    int type = 0;

    bool operator==(const MarketDataTypeNote&) const = default;
};

/// What a depth row does to its side of the book.
enum class DepthOperation { Insert = 0, Update = 1, Delete = 2 };

/// One updateMktDepth or updateMktDepthL2 row. `side` 0 is the ask side, 1 the bid side.
struct DepthRow {
    int request_id = 0;
    int position = 0;
    std::string market_maker;  // the venue or MPID; empty for updateMktDepth
    int operation = 0;
    int side = 0;
    double price = 0.0;
    std::optional<double> size;

    bool operator==(const DepthRow&) const = default;
};

/// One tick-by-tick trade (tick type 1 "Last" or 2 "AllLast"). `time` in Unix seconds.
struct TickByTickTrade {
    int request_id = 0;
    long long time = 0;
    double price = 0.0;
    std::optional<double> size;
    int attributes = 0;
    std::string exchange;
    std::string special_conditions;

    bool operator==(const TickByTickTrade&) const = default;
};

/// Wakes the market-data subscriber without a message from TWS: a subscriber that also takes
/// work from elsewhere looks at it.
struct MarketDataNudge {
    bool operator==(const MarketDataNudge&) const = default;
};

/// What the market-data subscription delivers: ticks, depth rows and trades of every running
/// market-data, depth and tick-by-tick request, and the errors and notices about them.
using MarketMessage = std::variant<TickPrice, TickSize, TickString, MarketDataTypeNote, DepthRow,
                                   TickByTickTrade, ErrorMessage, MarketDataNudge>;

}  // namespace velquor::tws

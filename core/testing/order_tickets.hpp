#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/order_ticket.hpp"

namespace velquor::testing_support {

/// The side a test table spells as its wire text ("BUY", "SELL").
inline OrderSide side_named(std::string_view text) {
    if (text == "BUY") {
        return OrderSide::Buy;
    }
    if (text == "SELL") {
        return OrderSide::Sell;
    }
    throw std::invalid_argument("no side is called " + std::string(text));
}

/// The order kind a test table spells as its wire text ("LIMIT", "MARKET", "STOP_MARKET",
/// "STOP_LIMIT").
inline OrderKind kind_named(std::string_view text) {
    if (text == "LIMIT") {
        return OrderKind::Limit;
    }
    if (text == "MARKET") {
        return OrderKind::Market;
    }
    if (text == "STOP_MARKET" || text == "STOP") {
        return OrderKind::Stop;
    }
    if (text == "STOP_LIMIT") {
        return OrderKind::StopLimit;
    }
    throw std::invalid_argument("no order kind is called " + std::string(text));
}

/// The time in force a test table spells as its wire text ("DAY", "GTC").
inline TimeInForce tif_named(std::string_view text) {
    if (text == "DAY") {
        return TimeInForce::Day;
    }
    if (text == "GTC") {
        return TimeInForce::Gtc;
    }
    throw std::invalid_argument("no time in force is called " + std::string(text));
}

/// The order kind as test tables spell it: "LIMIT", "MARKET", "STOP", "STOP_LIMIT".
inline std::string kind_text(OrderKind kind) {
    switch (kind) {
        case OrderKind::Limit:
            return "LIMIT";
        case OrderKind::Market:
            return "MARKET";
        case OrderKind::Stop:
            return "STOP";
        case OrderKind::StopLimit:
            return "STOP_LIMIT";
    }
    return "LIMIT";
}

/// A ticket written the way the wire spells it, for loopback tests and benchmarks.
inline OrderTicket ticket(std::string symbol, std::string_view side, std::string_view kind,
                          double quantity, std::optional<double> limit_price = std::nullopt,
                          std::optional<double> stop_price = std::nullopt,
                          std::string_view tif = "DAY",
                          std::optional<std::string_view> instrument_id = std::nullopt) {
    OrderTicket t;
    t.symbol = std::move(symbol);
    t.side = side_named(side);
    t.kind = kind_named(kind);
    t.quantity = quantity;
    t.limit_price = limit_price;
    t.stop_price = stop_price;
    t.tif = tif_named(tif);
    if (instrument_id) {
        t.instrument_id = std::string(*instrument_id);
    }
    return t;
}

}  // namespace velquor::testing_support

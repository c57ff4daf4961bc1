#pragma once

#include <optional>
#include <string>
#include <vector>

#include "broker/broker_event.hpp"
#include "model/json.hpp"

// The order-book body of the stream ("LADDER"): one book per symbol and book kind.
namespace velquor::dxtrade {

struct LadderExchangeWire {
    std::optional<std::string> exchange_code;
    std::optional<double> size;

    bool operator==(const LadderExchangeWire&) const = default;
};

struct LadderLevelWire {
    std::optional<double> price;
    std::optional<double> size;
    std::vector<LadderExchangeWire> market_maker_tos;  // empty when absent

    bool operator==(const LadderLevelWire&) const = default;
};

struct LadderSymbolWire {
    std::optional<std::string> symbol;
    std::optional<std::string> model_filter;  // the book kind, such as "ORDER"

    bool operator==(const LadderSymbolWire&) const = default;
};

struct LadderBookWire {
    LadderSymbolWire order_book_symbol;  // required
    std::vector<LadderLevelWire> bids;   // empty when absent
    std::vector<LadderLevelWire> asks;   // empty when absent

    bool operator==(const LadderBookWire&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, LadderExchangeWire& out);
std::optional<std::string> read_json_value(const Json& j, LadderLevelWire& out);
std::optional<std::string> read_json_value(const Json& j, LadderSymbolWire& out);
std::optional<std::string> read_json_value(const Json& j, LadderBookWire& out);

/// The book as a `Depth` event when it is an "ORDER" book with a symbol; nothing otherwise.
std::optional<event::Depth> to_depth(LadderBookWire&& book);

}  // namespace velquor::dxtrade

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "broker/broker_event.hpp"
#include "model/json.hpp"

// The time-and-sales body of the stream ("TIME_AND_SALE"): prints grouped by symbol.
namespace velquor::dxtrade {

struct TimeAndSaleEntryWire {
    std::optional<std::int64_t> time;
    std::optional<std::string> exchange_code;
    std::optional<double> price;
    std::optional<double> size;
    std::optional<std::string> type;

    bool operator==(const TimeAndSaleEntryWire&) const = default;
};

struct TimeAndSaleSymbolWire {
    std::string symbol;                      // required
    std::vector<TimeAndSaleEntryWire> list;  // empty when absent

    bool operator==(const TimeAndSaleSymbolWire&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, TimeAndSaleEntryWire& out);
std::optional<std::string> read_json_value(const Json& j, TimeAndSaleSymbolWire& out);

/// Appends one `TimeAndSale` event per print of `group`, in order, each with the group's symbol.
void append_prints(TimeAndSaleSymbolWire&& group, std::vector<BrokerEvent>& events);

}  // namespace velquor::dxtrade

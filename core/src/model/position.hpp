#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/json.hpp"

namespace velquor {

/// Identifies a position on the DXtrade server.
struct PositionKey {
    std::optional<std::string> instrument_id;
    std::optional<std::string> position_code;

    bool operator==(const PositionKey&) const = default;
};

/// One open position.
struct Position {
    std::optional<std::string> uid;
    std::optional<std::string> account_id;
    std::optional<PositionKey> position_key;
    std::optional<double> quantity;
    std::optional<double> cost;
    std::optional<double> cost_basis;
    std::optional<double> open_cost;
    std::optional<double> margin_rate;
    std::optional<std::int64_t> time;
    std::optional<std::int64_t> modified_time;
    std::optional<std::string> user_login;
    std::optional<Json> take_profit;
    std::optional<Json> stop_loss;
    std::optional<std::string> symbol;

    bool operator==(const Position&) const = default;
};

/// The code the broker closes a position by: its uid, else its key's position code, else empty.
std::string position_code(const Position& position);

/// The symbol a position is traded and closed by: its `symbol`, else its key's position code;
/// nothing when both are absent or empty.
std::optional<std::string> position_symbol(const Position& position);

std::optional<std::string> read_json_value(const Json& j, PositionKey& out);
std::optional<std::string> read_json_value(const Json& j, Position& out);

void append_debug(std::string& out, const PositionKey& key);
void append_debug(std::string& out, const Position& position);

}  // namespace velquor

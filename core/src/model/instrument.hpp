/*
 * Describes a symbol by optional fields, so that a value left out of the JSON can be told from
 * zero, false or an empty string, and declares the functions that read and render it.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "model/json.hpp"

namespace velquor {

/// Static data of a tradable symbol.
struct Instrument {
    std::optional<std::string> id;
    std::optional<std::string> symbol;
    std::optional<std::string> description;
    std::optional<std::string> instrument_type;
    std::optional<std::string> subtype;
    std::optional<std::string> currency;
    std::optional<std::int32_t> currency_precision;
    std::optional<std::int32_t> precision;
    std::optional<double> pips_size;
    std::optional<double> quantity_increment;
    std::optional<std::int32_t> quantity_precision;
    std::optional<double> price_increment;
    std::optional<double> lot_size;
    std::optional<double> multiplier;
    std::optional<bool> open;
    std::optional<std::string> trading_hours;
    // Values keep their JSON kind, so one map can hold text under one key and an array under
    // another.
    std::optional<std::map<std::string, Json>> additional_fields;

    bool operator==(const Instrument&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, Instrument& out);

void append_debug(std::string& out, const Instrument& instrument);

}  // namespace velquor

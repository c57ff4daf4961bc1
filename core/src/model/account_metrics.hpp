/*
 * Holds an account's figures as optionals, so a figure that was not given stays distinct from
 * zero, with functions to read them from JSON and render them.
 */
#pragma once

#include <optional>
#include <string>

#include "model/json.hpp"

namespace velquor {

/// The money figures of one account.
struct AccountMetrics {
    // Positional brace initialisation follows this order, so moving a field changes which figure
    // each value sets.
    std::optional<double> available_funds;
    std::optional<double> open_pl;
    std::optional<double> equity;
    std::optional<double> initial_margin;
    std::optional<double> maintenance_margin;
    std::optional<double> net_liquidation;
    std::optional<double> cash_without_loan;
    std::optional<double> stock_buying_power;
    std::optional<double> settled_funds;
    std::optional<double> day_closed_pl;
    std::optional<double> day_net_pl;
    std::optional<double> day_open_pl;

    bool operator==(const AccountMetrics&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, AccountMetrics& out);

void append_debug(std::string& out, const AccountMetrics& metrics);

}  // namespace velquor

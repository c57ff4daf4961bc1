#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json.hpp"

namespace velquor {

/// One leg of an order.
struct OrderLeg {
    std::optional<std::string> instrument;
    std::optional<std::string> position_effect;
    std::optional<double> price;
    std::optional<double> leg_ratio;
    std::optional<double> quantity;
    std::optional<double> filled_quantity;
    std::optional<double> remaining_quantity;
    std::optional<double> average_price;

    bool operator==(const OrderLeg&) const = default;
};

/// One order as the broker reports it. `tif` and `time_in_force` are separate fields;
/// neither is derived from the other here.
struct Order {
    std::optional<std::string> account;
    std::optional<std::string> order_id;
    std::optional<std::string> order_code;
    std::optional<std::int64_t> version;
    std::optional<std::string> client_order_id;
    std::optional<std::string> action_code;
    std::optional<std::int64_t> leg_count;
    std::optional<std::string> order_type;
    std::optional<std::string> instrument;
    std::optional<std::string> status;
    std::optional<bool> final_status;
    std::optional<std::string> side;
    std::optional<std::string> tif;
    std::optional<std::vector<OrderLeg>> legs;
    std::optional<std::string> issue_time;
    std::optional<std::string> transaction_time;
    std::optional<std::string> order_chain_id;
    std::optional<double> quantity;
    std::optional<double> limit_price;
    std::optional<double> average_price;
    std::optional<double> filled_quantity;
    std::optional<double> remaining_quantity;
    std::optional<std::string> reject_reason;
    std::optional<std::string> time_in_force;
    std::optional<Json> instruments;  // read-only: never written
    std::optional<std::int64_t> created_time;   // read-only: never written
    std::optional<std::int64_t> modified_time;  // read-only: never written
    std::optional<std::int64_t> last_fill_time;  // read-only: never written

    bool operator==(const Order&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, OrderLeg& out);
std::optional<std::string> read_json_value(const Json& j, Order& out);

/// The order as one compact JSON object: every written key in declaration order, absent
/// values as null, legs as objects. `instruments`, `created_time`, `modified_time` and
/// `last_fill_time` are not written.
std::string write_order_json(const Order& order);

void append_debug(std::string& out, const OrderLeg& leg);
void append_debug(std::string& out, const Order& order);

}  // namespace velquor

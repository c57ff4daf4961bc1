#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json.hpp"

// The short-locate bodies of the stream: destinations, the order list and single updates.
namespace velquor::dxtrade {

/// The body of "SHORT_LOCATE_DESTINATIONS".
struct ShortLocateDestinationsBody {
    std::vector<std::string> destination_codes;  // required

    bool operator==(const ShortLocateDestinationsBody&) const = default;
};

/// One element of "SHORT_LOCATE_ORDER". Absent texts read as "", absent numbers as 0.
struct ShortLocateOrderWire {
    std::int64_t order_id = 0;  // required
    std::string account_id;     // read, not used
    std::string account_code;   // read, not used
    std::string state;
    std::string symbol;
    std::string provider;
    std::string reject_reason;      // read, not used
    std::int64_t created_time = 0;  // milliseconds since 1970 UTC
    std::int64_t requested_quantity = 0;
    std::int64_t offer_quantity = 0;
    std::int64_t filled_quantity = 0;  // read, not used
    std::int64_t expires_in = 0;       // milliseconds since 1970 UTC
    double offer_price = 0;
    double fill_price = 0;  // read, not used
    double total_price = 0;

    bool operator==(const ShortLocateOrderWire&) const = default;
};

/// The body of "SHORT_LOCATE_UPDATE", "SHORT_LOCATE_QUOTE", "SHORT_LOCATE_STATUS" and
/// "SHORT_LOCATE_REQUEST".
struct ShortLocateUpdateBody {
    std::optional<std::string> id;
    std::optional<std::string> request_id;
    std::optional<std::string> symbol;
    std::optional<std::string> destination;
    std::optional<std::string> status;
    std::optional<std::string> expires_at;
    std::optional<std::string> message;  // read, not used
    std::optional<std::int64_t> requested_quantity;
    std::optional<std::int64_t> quantity;
    std::optional<std::int64_t> available_quantity;
    std::optional<std::int64_t> expiration_time;  // milliseconds since 1970 UTC
    std::optional<std::int64_t> created_time;     // milliseconds since 1970 UTC
    std::optional<double> rate;
    std::optional<double> rate_per_share;
    std::optional<double> total_cost;

    bool operator==(const ShortLocateUpdateBody&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, ShortLocateDestinationsBody& out);
std::optional<std::string> read_json_value(const Json& j, ShortLocateOrderWire& out);
std::optional<std::string> read_json_value(const Json& j, ShortLocateUpdateBody& out);

}  // namespace velquor::dxtrade

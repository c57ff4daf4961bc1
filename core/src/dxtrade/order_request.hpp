#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/order_ticket.hpp"

// The JSON bodies of the order requests and their request ids.
namespace velquor::dxtrade {

/// Everything an order request body holds.
struct OrderRequest {
    std::string_view account_id;            // empty when no account is active
    std::optional<std::string_view> route;  // the default stock route
    std::string_view symbol;
    std::string_view side;        // "BUY", "SELL", ...
    std::string_view order_type;  // "LIMIT", "MARKET", "STOP_MARKET", ...
    double quantity = 0;          // only the side decides the sign
    std::optional<double> limit_price;
    std::optional<double> stop_price;
    std::string_view time_in_force;
    std::optional<std::string_view> position_effect;  // "OPENING" when absent
    std::optional<std::string_view> instrument_id;    // sent only when it reads as an int64
    std::string_view request_id;
};

/// The platform's texts for a ticket's choices: "BUY" / "SELL"; "LIMIT", "MARKET",
/// "STOP_MARKET", "STOP_LIMIT"; "DAY" / "GTC"; "OPENING" / "CLOSING".
std::string_view wire_side(OrderSide side);
std::string_view wire_order_type(OrderKind kind);
std::string_view wire_time_in_force(TimeInForce tif);
std::string_view wire_position_effect(PositionEffect effect);

/// Compact JSON, members in name order: accountId, additionalParameters (only with a route),
/// legs, limitPrice (LIMIT / STOP_LIMIT with a price), orderSide, orderType, quantity,
/// requestId, stopPrice (STOP_MARKET / STOP_LIMIT with a price), timeInForce.
std::string order_body(const OrderRequest& order);

/// The magnitude of `quantity`, negative when `side` is exactly "SELL": an integer when it is
/// whole and not zero, otherwise the floating value (written with a fraction).
std::variant<std::int64_t, double> signed_quantity(std::string_view side, double quantity);

/// `signed_quantity` as JSON text: "-100", "2.5", "0.0".
std::string signed_quantity_text(std::string_view side, double quantity);

/// The value of a text that is wholly a signed 64-bit decimal integer (an optional leading "+"
/// or "-"); nothing for anything else, the empty text included.
std::optional<std::int64_t> parse_instrument_id(std::string_view text);

/// {"positionKey":{"accountId":...,"positionCode":...,"symbol":...},"requestId":...}, with
/// "accountId" left out when there is no account.
std::string close_position_body(std::optional<std::string_view> account_id,
                                std::string_view position_code, std::string_view symbol,
                                std::string_view request_id);

/// "gwt-uid-" + a random number from 1000 to 9999 + "-" + `suffix`.
std::string gwt_request_id(std::string_view suffix);

/// A random version-4 UUID, 36 characters, hyphenated, lower case.
std::string uuid_v4();

}  // namespace velquor::dxtrade

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "dxtrade/wire/short_locate_wire.hpp"
#include "model/short_locate.hpp"

// How the short-locate bodies become the application's `ShortLocateRequest`s.
namespace velquor::dxtrade {

/// The request state of an order-list element: "PRICE_INQUIRED" Pending,
/// "LOCATE_OFFER_RECEIVED" Quoted, "LOCATE_OFFER_ACCEPTED" / "LOCATE_FILLED" Accepted,
/// "REJECTED" Failed, "EXPIRED" Expired, anything else Pending.
ShortLocateStatus order_state_status(std::string_view state);

/// The request state of an update's "status"; absent and unknown texts are Pending.
ShortLocateStatus update_status(const std::optional<std::string>& status);

/// One order-list element as a request. `now` stands in for a creation time that is not
/// positive; an offer of at least one share becomes the quote.
ShortLocateRequest to_short_locate_request(ShortLocateOrderWire&& order,
                                           std::chrono::system_clock::time_point now);

/// An update as a request; nothing when it has neither "id" nor "requestId". `now` stands in
/// for an absent creation time.
std::optional<ShortLocateRequest> to_short_locate_request(
    ShortLocateUpdateBody&& update, std::chrono::system_clock::time_point now);

}  // namespace velquor::dxtrade

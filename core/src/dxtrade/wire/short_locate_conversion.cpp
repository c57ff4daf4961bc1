/*
 * Turns the two short-locate forms, order-list elements and single updates, into one
 * ShortLocateRequest. Status texts go through a table for each form, and moments in milliseconds
 * become UTC text. The forms mark absence differently: an element carries plain values where 0
 * means not given, while an update carries optionals, so the two conversions test for missing data
 * in different ways. Both move texts out of their argument, and the caller supplies the current
 * time.
 */
#include "dxtrade/wire/short_locate_conversion.hpp"

#include <array>
#include <utility>

#include "dxtrade/wire/utc_time.hpp"

namespace velquor::dxtrade {
namespace {

struct StatusName {
    std::string_view text;
    ShortLocateStatus status;
};

// First match wins.
constexpr auto kUpdateStatuses = std::to_array<StatusName>({
    {"PENDING", ShortLocateStatus::Pending},
    {"SUBMITTED", ShortLocateStatus::Pending},
    {"PROCESSING", ShortLocateStatus::Pending},
    {"QUOTED", ShortLocateStatus::Quoted},
    {"OFFER", ShortLocateStatus::Quoted},
    {"AVAILABLE", ShortLocateStatus::Quoted},
    {"ACCEPTED", ShortLocateStatus::Accepted},
    {"FILLED", ShortLocateStatus::Accepted},
    {"CONFIRMED", ShortLocateStatus::Accepted},
    {"DECLINED", ShortLocateStatus::Declined},
    {"REJECTED_BY_USER", ShortLocateStatus::Declined},
    {"EXPIRED", ShortLocateStatus::Expired},
    {"TIMEOUT", ShortLocateStatus::Expired},
    {"FAILED", ShortLocateStatus::Failed},
    {"REJECTED", ShortLocateStatus::Failed},
    {"ERROR", ShortLocateStatus::Failed},
});

// Separate from the update table because the two forms use different words: "QUOTED" is unknown
// here and would give Pending. "REJECTED" and "EXPIRED" occur in both with the same result.
constexpr auto kOrderStates = std::to_array<StatusName>({
    {"PRICE_INQUIRED", ShortLocateStatus::Pending},
    {"LOCATE_OFFER_RECEIVED", ShortLocateStatus::Quoted},
    {"LOCATE_OFFER_ACCEPTED", ShortLocateStatus::Accepted},
    {"LOCATE_FILLED", ShortLocateStatus::Accepted},
    {"REJECTED", ShortLocateStatus::Failed},
    {"EXPIRED", ShortLocateStatus::Expired},
});

// The match is exact and case-sensitive, so "quoted" falls through to Pending. The table size is
// deduced, and a new row needs no other change.
template <std::size_t N>
ShortLocateStatus look_up(const std::array<StatusName, N>& table, std::string_view text) {
    for (const StatusName& entry : table) {
        if (entry.text == text) {
            return entry.status;
        }
    }
    return ShortLocateStatus::Pending;
}

// A moment given in milliseconds, or the empty text when it cannot be written.
std::string millis_text(std::int64_t millis) {
    return utc_time_text(millis).value_or("");
}

std::optional<ShortLocateQuote> update_quote(const ShortLocateUpdateBody& update,
                                             std::int64_t requested_quantity) {
    // A total cost or an expiry alone does not make a quote; a quantity or one of the rates must
    // be present.
    if (!update.available_quantity && !update.rate && !update.rate_per_share) {
        return std::nullopt;
    }
    ShortLocateQuote quote;
    // For 200 requested shares and an update holding only a rate of 0.05, the quote is 200 shares
    // at 0.05 with a total of 10.
    quote.available_quantity = update.available_quantity.value_or(requested_quantity);
    quote.rate_per_share = update.rate_per_share.value_or(update.rate.value_or(0.0));
    quote.total_cost = update.total_cost.value_or(static_cast<double>(quote.available_quantity) *
                                                  quote.rate_per_share);
    // A ready-made expiry text is taken as it stands and wins over the time in milliseconds.
    if (update.expires_at) {
        quote.expires_at = *update.expires_at;
    } else if (update.expiration_time) {
        quote.expires_at = millis_text(*update.expiration_time);
    }
    return quote;
}

}  // namespace

ShortLocateStatus order_state_status(std::string_view state) {
    return look_up(kOrderStates, state);
}

ShortLocateStatus update_status(const std::optional<std::string>& status) {
    return status ? look_up(kUpdateStatuses, *status) : ShortLocateStatus::Pending;
}

ShortLocateRequest to_short_locate_request(ShortLocateOrderWire&& order,
                                           std::chrono::system_clock::time_point now) {
    ShortLocateRequest request;
    request.id = std::to_string(order.order_id);
    request.symbol = std::move(order.symbol);
    request.requested_quantity = order.requested_quantity;
    request.destination = std::move(order.provider);
    request.status = order_state_status(order.state);
    // Without an offered share the request carries no quote, whatever its state says. The expiry
    // is used as a moment, not a duration, and a value of 0 or less gives an empty text.
    if (order.offer_quantity >= 1) {
        request.quote =
            ShortLocateQuote{order.offer_quantity, order.offer_price, order.total_price,
                             order.expires_in > 0 ? millis_text(order.expires_in) : std::string()};
    }
    // A positive time that cannot be written gives an empty text, not the current time.
    request.created_at =
        order.created_time <= 0 ? utc_time_text(now) : millis_text(order.created_time);
    return request;
}

std::optional<ShortLocateRequest> to_short_locate_request(
    ShortLocateUpdateBody&& update, std::chrono::system_clock::time_point now) {
    // "id" wins when both are present, even if it is empty. The reference lets the chosen text be
    // moved out below.
    std::optional<std::string>& id = update.id ? update.id : update.request_id;
    if (!id) {
        return std::nullopt;
    }
    ShortLocateRequest request;
    request.id = std::move(*id);
    request.symbol = std::move(update.symbol).value_or("");
    request.destination = std::move(update.destination).value_or("");
    request.requested_quantity = update.requested_quantity.value_or(update.quantity.value_or(0));
    request.status = update_status(update.status);
    // Must follow the requested quantity, which stands in for a missing available quantity. The
    // fields moved out above are not among those update_quote reads.
    request.quote = update_quote(update, request.requested_quantity);
    // Any creation time that is present is converted, even 0, unlike in the order list.
    request.created_at =
        update.created_time ? millis_text(*update.created_time) : utc_time_text(now);
    return request;
}

}  // namespace velquor::dxtrade

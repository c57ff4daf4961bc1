/*
 * Reads the destination list, order-list elements and single updates from JSON into their wire
 * structs. Each reader names its members in one chain and returns the error the RecordReader ends
 * with. The choice between required, defaulted and optional matters to the conversion into
 * requests, which relies on it to tell what was left out.
 */
#include "dxtrade/wire/short_locate_wire.hpp"

#include "model/record_reader.hpp"

namespace velquor::dxtrade {

std::optional<std::string> read_json_value(const Json& j, ShortLocateDestinationsBody& out) {
    RecordReader r(j, "ShortLocateDestinationsBody", 1);
    // An empty list and a missing one are kept apart: the member has to be there.
    r.required("destinationCodes", out.destination_codes);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, ShortLocateOrderWire& out) {
    RecordReader r(j, "ShortLocateOrderWire", 15);
    // The order id is the one member without a fallback, as it becomes the id of the request. The
    // others keep 0 or "" when absent, which the conversion reads as no offer, no expiry or no
    // creation time.
    r.required("orderId", out.order_id)
        .defaulted("accountId", out.account_id)
        .defaulted("accountCode", out.account_code)
        .defaulted("state", out.state)
        .defaulted("symbol", out.symbol)
        .defaulted("provider", out.provider)
        .defaulted("rejectReason", out.reject_reason)
        .defaulted("createdTime", out.created_time)
        .defaulted("requestedQuantity", out.requested_quantity)
        .defaulted("offerQuantity", out.offer_quantity)
        .defaulted("filledQuantity", out.filled_quantity)
        .defaulted("expiresIn", out.expires_in)
        .defaulted("offerPrice", out.offer_price)
        .defaulted("fillPrice", out.fill_price)
        .defaulted("totalPrice", out.total_price);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, ShortLocateUpdateBody& out) {
    RecordReader r(j, "ShortLocateUpdateBody", 15);
    // Optional throughout, so that an absent number differs from 0: a rate of 0 still makes a
    // quote, an absent one does not by itself. Overlapping members, such as "rate" and
    // "ratePerShare", are all read here and ranked later by the conversion.
    r.optional("id", out.id)
        .optional("requestId", out.request_id)
        .optional("symbol", out.symbol)
        .optional("destination", out.destination)
        .optional("status", out.status)
        .optional("expiresAt", out.expires_at)
        .optional("message", out.message)
        .optional("requestedQuantity", out.requested_quantity)
        .optional("quantity", out.quantity)
        .optional("availableQuantity", out.available_quantity)
        .optional("expirationTime", out.expiration_time)
        .optional("createdTime", out.created_time)
        .optional("rate", out.rate)
        .optional("ratePerShare", out.rate_per_share)
        .optional("totalCost", out.total_cost);
    return r.error();
}

}  // namespace velquor::dxtrade

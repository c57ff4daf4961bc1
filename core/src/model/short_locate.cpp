/*
 * Renders short-locate values as text: a status becomes its bare name, while quotes and requests
 * become named-field structures built with `DebugStruct`.
 */
#include "model/short_locate.hpp"

#include "model/debug_format.hpp"

namespace velquor {

std::string_view status_name(ShortLocateStatus status) {
    switch (status) {
        case ShortLocateStatus::Pending:
            return "Pending";
        case ShortLocateStatus::Quoted:
            return "Quoted";
        case ShortLocateStatus::Accepted:
            return "Accepted";
        case ShortLocateStatus::Declined:
            return "Declined";
        case ShortLocateStatus::Expired:
            return "Expired";
        case ShortLocateStatus::Failed:
            return "Failed";
    }
    // Reached only when the value is none of the enumerators, e.g. after a cast from an integer.
    // The switch has no default, so a compiler can still warn about an enumerator left without a
    // case.
    return "Pending";
}

void append_debug(std::string& out, ShortLocateStatus status) { out += status_name(status); }

// The fields are listed by hand: a new member has to be added here too, while the defaulted
// `operator==` picks it up by itself.
void append_debug(std::string& out, const ShortLocateQuote& q) {
    DebugStruct(out, "ShortLocateQuote")
        .field("available_quantity", q.available_quantity)
        .field("rate_per_share", q.rate_per_share)
        .field("total_cost", q.total_cost)
        .field("expires_at", q.expires_at)
        .finish();
}

void append_debug(std::string& out, const ShortLocateRequest& r) {
    DebugStruct(out, "ShortLocateRequest")
        .field("id", r.id)
        .field("symbol", r.symbol)
        .field("requested_quantity", r.requested_quantity)
        .field("destination", r.destination)
        .field("status", r.status)
        .field("quote", r.quote)
        .field("created_at", r.created_at)
        .finish();
}

}  // namespace velquor

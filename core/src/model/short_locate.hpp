#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

enum class ShortLocateStatus { Pending, Quoted, Accepted, Declined, Expired, Failed };

/// The value's name, e.g. "Quoted"; this is also its debug rendering.
std::string_view status_name(ShortLocateStatus status);

/// The offer that answers a locate request.
struct ShortLocateQuote {
    std::int64_t available_quantity = 0;
    double rate_per_share = 0;
    double total_cost = 0;
    std::string expires_at;

    bool operator==(const ShortLocateQuote&) const = default;
};

/// One locate request and its state.
struct ShortLocateRequest {
    std::string id;
    std::string symbol;
    std::int64_t requested_quantity = 0;
    std::string destination;
    ShortLocateStatus status = ShortLocateStatus::Pending;
    std::optional<ShortLocateQuote> quote;
    std::string created_at;

    bool operator==(const ShortLocateRequest&) const = default;
};

void append_debug(std::string& out, ShortLocateStatus status);
void append_debug(std::string& out, const ShortLocateQuote& quote);
void append_debug(std::string& out, const ShortLocateRequest& request);

}  // namespace velquor

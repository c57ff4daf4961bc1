#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquor::dxsim {

/// One header exactly as it arrived.
struct RecordedHeader {
    std::string name;
    std::string value;

    bool operator==(const RecordedHeader&) const = default;
};

/// One request as the simulator received it: method, target (path and raw query), headers in
/// arrival order with their original spelling, and the body.
struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<RecordedHeader> headers;
    std::string body;
    /// When the whole request had been read (the machine's monotonic clock).
    std::chrono::steady_clock::time_point received_at;

    /// The target without its query.
    std::string path() const;
    /// Every value of a query parameter, percent-decoded ("+" is a space), in order.
    std::vector<std::string> query_values(std::string_view name) const;
    /// The first value of a query parameter, percent-decoded.
    std::optional<std::string> query(std::string_view name) const;
    /// The query as decoded name/value pairs, in order.
    std::vector<std::pair<std::string, std::string>> query_pairs() const;
    /// The value of the first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

/// Decodes %XX escapes and "+" the way a servlet container reads a query.
std::string percent_decode(std::string_view text);

}  // namespace velquor::dxsim

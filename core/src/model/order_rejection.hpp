#pragma once

#include <string>

namespace velquor {

/// One order rejection reported by the broker.
struct OrderRejection {
    std::string order_code;
    std::string symbol;
    std::string reason;

    bool operator==(const OrderRejection&) const = default;
};

void append_debug(std::string& out, const OrderRejection& rejection);

}  // namespace velquor

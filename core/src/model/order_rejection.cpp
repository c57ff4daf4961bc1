/*
 * Renders a rejection as debug text, its fields listed in the order of the `field` calls.
 */
#include "model/order_rejection.hpp"

#include "model/debug_format.hpp"

namespace velquor {

void append_debug(std::string& out, const OrderRejection& r) {
    DebugStruct(out, "OrderRejection")
        .field("order_code", r.order_code)
        .field("symbol", r.symbol)
        .field("reason", r.reason)
        .finish();
}

}  // namespace velquor

/*
 * Fills gaps in a streamed order from other fields of the same order and from the account text
 * passed alongside. No step reads a field that another step fills, and the source fields are left
 * as they were, so a second call with the same arguments changes nothing.
 */
#include "dxtrade/wire/order_completion.hpp"

#include <string>

namespace velquor::dxtrade {
namespace {

void fill_instrument(Order& order) {
    // The emptiness test must come before begin().key(), since an empty object has no first key.
    if (order.instrument || !order.instruments || !order.instruments->is_object() ||
        order.instruments->empty()) {
        return;
    }
    order.instrument = order.instruments->items().begin().key();  // keys are kept sorted
}

void fill_side(Order& order) {
    if (order.side || !order.quantity) {
        return;
    }
    // A NaN quantity is not "≥ 0", so it counts as a sell.
    order.side = *order.quantity >= 0 ? "BUY" : "SELL";
}

void fill_transaction_time(Order& order) {
    if (order.transaction_time) {
        return;
    }
    // A fill time wins even when it is the smaller number: modified 5 and last fill -7 give "-7".
    if (order.last_fill_time) {
        order.transaction_time = std::to_string(*order.last_fill_time);
    } else if (order.modified_time) {
        order.transaction_time = std::to_string(*order.modified_time);
    }
}

}  // namespace

void complete_order(Order& order, std::string_view account_text) {
    if (!order.account && !account_text.empty()) {
        order.account = std::string(account_text);
    }
    fill_instrument(order);
    fill_side(order);
    if (!order.tif && order.time_in_force) {
        order.tif = order.time_in_force;
    }
    if (!order.issue_time && order.created_time) {
        order.issue_time = std::to_string(*order.created_time);
    }
    fill_transaction_time(order);
}

}  // namespace velquor::dxtrade

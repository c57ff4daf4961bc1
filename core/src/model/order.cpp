/*
 * Reads orders and their legs from JSON, writes an order back as JSON and renders both for
 * debugging. An order's legs are nested records, handled by the OrderLeg counterpart of each
 * function. Keys are camelCase in JSON and field names in debug text, with type standing for
 * order_type. The chains and the writer name their members by hand, so a new one has to be added
 * in each place where it should appear.
 */
#include "model/order.hpp"

#include "model/debug_format.hpp"
#include "model/json_writer.hpp"
#include "model/record_reader.hpp"

namespace velquor {

std::optional<std::string> read_json_value(const Json& j, OrderLeg& out) {
    // The 8 equals the number of keys read below. Some of them, such as quantity and averagePrice,
    // also exist on the order itself; a leg's figures do not fill the order's.
    RecordReader r(j, "OrderLeg", 8);
    r.optional("instrument", out.instrument)
        .optional("positionEffect", out.position_effect)
        .optional("price", out.price)
        .optional("legRatio", out.leg_ratio)
        .optional("quantity", out.quantity)
        .optional("filledQuantity", out.filled_quantity)
        .optional("remainingQuantity", out.remaining_quantity)
        .optional("averagePrice", out.average_price);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, Order& out) {
    // The 28 matches the reads below, four more than the keys write_order_json writes. The keys
    // tif and timeInForce have a field each, and neither fills the other.
    RecordReader r(j, "Order", 28);
    r.optional("account", out.account)
        .optional("orderId", out.order_id)
        .optional("orderCode", out.order_code)
        .optional("version", out.version)
        .optional("clientOrderId", out.client_order_id)
        .optional("actionCode", out.action_code)
        .optional("legCount", out.leg_count)
        .optional("type", out.order_type)
        .optional("instrument", out.instrument)
        .optional("status", out.status)
        .optional("finalStatus", out.final_status)
        .optional("side", out.side)
        .optional("tif", out.tif)
        .optional("legs", out.legs)
        .optional("issueTime", out.issue_time)
        .optional("transactionTime", out.transaction_time)
        .optional("orderChainId", out.order_chain_id)
        .optional("quantity", out.quantity)
        .optional("limitPrice", out.limit_price)
        .optional("averagePrice", out.average_price)
        .optional("filledQuantity", out.filled_quantity)
        .optional("remainingQuantity", out.remaining_quantity)
        .optional("rejectReason", out.reject_reason)
        .optional("timeInForce", out.time_in_force)
        .optional("instruments", out.instruments)
        .optional("createdTime", out.created_time)
        .optional("modifiedTime", out.modified_time)
        .optional("lastFillTime", out.last_fill_time);
    return r.error();
}

namespace {

// Writes one array element. begin_object adds the comma after an earlier leg, so the caller's loop
// needs none. Absent members appear as null, so every leg has the same eight keys.
void write_leg(JsonWriter& w, const OrderLeg& leg) {
    w.begin_object();
    w.member("instrument", leg.instrument);
    w.member("positionEffect", leg.position_effect);
    w.member("price", leg.price);
    w.member("legRatio", leg.leg_ratio);
    w.member("quantity", leg.quantity);
    w.member("filledQuantity", leg.filled_quantity);
    w.member("remainingQuantity", leg.remaining_quantity);
    w.member("averagePrice", leg.average_price);
    w.end_object();
}

}  // namespace

// Member order in the text is the order of the calls here. An absent value is written as null
// rather than left out, so the set of keys is the same for every order. The fields instruments,
// created_time, modified_time and last_fill_time are not written, so an order read back from this
// text has them empty.
std::string write_order_json(const Order& o) {
    JsonWriter w;
    w.begin_object();
    w.member("account", o.account);
    w.member("orderId", o.order_id);
    w.member("orderCode", o.order_code);
    w.member("version", o.version);
    w.member("clientOrderId", o.client_order_id);
    w.member("actionCode", o.action_code);
    w.member("legCount", o.leg_count);
    w.member("type", o.order_type);
    w.member("instrument", o.instrument);
    w.member("status", o.status);
    w.member("finalStatus", o.final_status);
    w.member("side", o.side);
    w.member("tif", o.tif);
    w.key("legs");
    // JsonWriter has no value overload for a list, hence the key and array by hand. An absent list
    // gives "legs":null and an empty one "legs":[], which keeps the two apart.
    if (o.legs) {
        w.begin_array();
        for (const auto& leg : *o.legs) {
            write_leg(w, leg);
        }
        w.end_array();
    } else {
        w.null();
    }
    w.member("issueTime", o.issue_time);
    w.member("transactionTime", o.transaction_time);
    w.member("orderChainId", o.order_chain_id);
    w.member("quantity", o.quantity);
    w.member("limitPrice", o.limit_price);
    w.member("averagePrice", o.average_price);
    w.member("filledQuantity", o.filled_quantity);
    w.member("remainingQuantity", o.remaining_quantity);
    w.member("rejectReason", o.reject_reason);
    w.member("timeInForce", o.time_in_force);
    w.end_object();
    // Moves the text out of the writer, which is local and not used again.
    return w.take();
}

void append_debug(std::string& out, const OrderLeg& leg) {
    DebugStruct(out, "OrderLeg")
        .field("instrument", leg.instrument)
        .field("position_effect", leg.position_effect)
        .field("price", leg.price)
        .field("leg_ratio", leg.leg_ratio)
        .field("quantity", leg.quantity)
        .field("filled_quantity", leg.filled_quantity)
        .field("remaining_quantity", leg.remaining_quantity)
        .field("average_price", leg.average_price)
        .finish();
}

void append_debug(std::string& out, const Order& o) {
    // Unlike the JSON text, this shows all 28 fields. A single leg appears nested as legs:
    // Some([OrderLeg { … }]), and an absent list as None.
    DebugStruct(out, "Order")
        .field("account", o.account)
        .field("order_id", o.order_id)
        .field("order_code", o.order_code)
        .field("version", o.version)
        .field("client_order_id", o.client_order_id)
        .field("action_code", o.action_code)
        .field("leg_count", o.leg_count)
        .field("order_type", o.order_type)
        .field("instrument", o.instrument)
        .field("status", o.status)
        .field("final_status", o.final_status)
        .field("side", o.side)
        .field("tif", o.tif)
        .field("legs", o.legs)
        .field("issue_time", o.issue_time)
        .field("transaction_time", o.transaction_time)
        .field("order_chain_id", o.order_chain_id)
        .field("quantity", o.quantity)
        .field("limit_price", o.limit_price)
        .field("average_price", o.average_price)
        .field("filled_quantity", o.filled_quantity)
        .field("remaining_quantity", o.remaining_quantity)
        .field("reject_reason", o.reject_reason)
        .field("time_in_force", o.time_in_force)
        .field("instruments", o.instruments)
        .field("created_time", o.created_time)
        .field("modified_time", o.modified_time)
        .field("last_fill_time", o.last_fill_time)
        .finish();
}

}  // namespace velquor

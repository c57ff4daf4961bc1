/*
 * Reads positions from JSON, renders them as debug text and picks the code and symbol they are
 * closed or traded by. `Position` and `PositionKey` each have a reader and a debug printer, and
 * the position's ones reach the key's through overloading, so both pairs must keep their names.
 * The two pickers work on a position already read: one prefers the uid, the other the symbol, and
 * both fall back to the nested key.
 */
#include "model/position.hpp"

#include "model/debug_format.hpp"
#include "model/record_reader.hpp"

namespace velquor {

std::string position_code(const Position& position) {
    if (position.uid) {
        return *position.uid;
    }
    if (position.position_key && position.position_key->position_code) {
        return *position.position_key->position_code;
    }
    return {};
}

std::optional<std::string> position_symbol(const Position& position) {
    std::optional<std::string> symbol = position.symbol;
    if (!symbol && position.position_key) {
        symbol = position.position_key->position_code;
    }
    // Empty text becomes nothing, so a caller that gets a value has a non-empty symbol.
    if (symbol && symbol->empty()) {
        return std::nullopt;
    }
    return symbol;
}

std::optional<std::string> read_json_value(const Json& j, PositionKey& out) {
    RecordReader r(j, "PositionKey", 2);
    r.optional("instrumentId", out.instrument_id).optional("positionCode", out.position_code);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, Position& out) {
    // The 14 must equal the number of fields read below, and their order is the order of the array
    // form: there `quantity` is element 3, counting from 0. An array of 13 values is refused.
    RecordReader r(j, "Position", 14);
    r.optional("uid", out.uid)
        .optional("accountId", out.account_id)
        .optional("positionKey", out.position_key)
        .optional("quantity", out.quantity)
        .optional("cost", out.cost)
        .optional("costBasis", out.cost_basis)
        .optional("openCost", out.open_cost)
        .optional("marginRate", out.margin_rate)
        .optional("time", out.time)
        .optional("modifiedTime", out.modified_time)
        .optional("userLogin", out.user_login)
        .optional("takeProfit", out.take_profit)
        .optional("stopLoss", out.stop_loss)
        .optional("symbol", out.symbol);
    return r.error();
}

void append_debug(std::string& out, const PositionKey& key) {
    DebugStruct(out, "PositionKey")
        .field("instrument_id", key.instrument_id)
        .field("position_code", key.position_code)
        .finish();
}

void append_debug(std::string& out, const Position& p) {
    DebugStruct(out, "Position")
        .field("uid", p.uid)
        .field("account_id", p.account_id)
        .field("position_key", p.position_key)
        .field("quantity", p.quantity)
        .field("cost", p.cost)
        .field("cost_basis", p.cost_basis)
        .field("open_cost", p.open_cost)
        .field("margin_rate", p.margin_rate)
        .field("time", p.time)
        .field("modified_time", p.modified_time)
        .field("user_login", p.user_login)
        .field("take_profit", p.take_profit)
        .field("stop_loss", p.stop_loss)
        .field("symbol", p.symbol)
        .finish();
}

}  // namespace velquor

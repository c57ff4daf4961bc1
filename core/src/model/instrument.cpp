/*
 * Reads an instrument from a JSON object and renders one as debug text. The reader maps camelCase
 * keys to the fields of the same name, except that type goes to instrument_type. Debug output uses
 * the field names, so that value shows there as instrument_type.
 */
#include "model/instrument.hpp"

#include "model/debug_format.hpp"
#include "model/record_reader.hpp"

namespace velquor {

std::optional<std::string> read_json_value(const Json& j, Instrument& out) {
    // The 17 matches the optional reads that follow, and adding a key means raising it. Values
    // must suit the field they go to: a precision of 3000000000 does not fit an int32 and fails
    // the read, and additionalFields must be an object.
    RecordReader r(j, "Instrument", 17);
    r.optional("id", out.id)
        .optional("symbol", out.symbol)
        .optional("description", out.description)
        .optional("type", out.instrument_type)
        .optional("subtype", out.subtype)
        .optional("currency", out.currency)
        .optional("currencyPrecision", out.currency_precision)
        .optional("precision", out.precision)
        .optional("pipsSize", out.pips_size)
        .optional("quantityIncrement", out.quantity_increment)
        .optional("quantityPrecision", out.quantity_precision)
        .optional("priceIncrement", out.price_increment)
        .optional("lotSize", out.lot_size)
        .optional("multiplier", out.multiplier)
        .optional("open", out.open)
        .optional("tradingHours", out.trading_hours)
        .optional("additionalFields", out.additional_fields);
    return r.error();
}

void append_debug(std::string& out, const Instrument& i) {
    DebugStruct(out, "Instrument")
        .field("id", i.id)
        .field("symbol", i.symbol)
        .field("description", i.description)
        .field("instrument_type", i.instrument_type)
        .field("subtype", i.subtype)
        .field("currency", i.currency)
        .field("currency_precision", i.currency_precision)
        .field("precision", i.precision)
        .field("pips_size", i.pips_size)
        .field("quantity_increment", i.quantity_increment)
        .field("quantity_precision", i.quantity_precision)
        .field("price_increment", i.price_increment)
        .field("lot_size", i.lot_size)
        .field("multiplier", i.multiplier)
        .field("open", i.open)
        .field("trading_hours", i.trading_hours)
        .field("additional_fields", i.additional_fields)
        .finish();
}

}  // namespace velquor

/*
 * Converts contract answers from TWS into the model's instrument and symbol-match types. Numeric
 * contract ids become text, and optional details that came empty are left unset.
 */
#include "ibkr/contract_conversion.hpp"

#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ibkr/tws/fields.hpp"

namespace velquor::ibkr {

Instrument to_instrument(const tws::ContractDetails& details) {
    const auto& contract = details.contract;
    Instrument out;
    out.id = std::to_string(contract.con_id);
    out.symbol = contract.symbol;
    // The long name is preferred and the industry only stands in for it; with both empty the
    // description stays unset.
    if (!details.long_name.empty()) {
        out.description = details.long_name;
    } else if (!details.industry.empty()) {
        out.description = details.industry;
    }
    out.instrument_type = contract.sec_type;
    out.currency = contract.currency;
    // A zero or negative tick is no usable price step, so the field keeps its default.
    if (details.min_tick > 0) {
        out.price_increment = details.min_tick;
    }
    if (!contract.multiplier.empty()) {
        // Text such as "100" becomes 100.0; text that is not a number gives no multiplier.
        out.multiplier = tws::parse_double(contract.multiplier);
    }
    // Only the separator changes: "a;b" becomes "a; b".
    out.trading_hours =
        fmt::format("{}", fmt::join(tws::split_list(details.trading_hours, ';'), "; "));
    return out;
}

SymbolMatch to_symbol_match(const tws::ContractDescription& description) {
    const auto& contract = description.contract;
    SymbolMatch out;
    out.id = std::to_string(contract.con_id);
    out.name = contract.symbol;
    out.type = contract.sec_type;
    out.exchange = contract.primary_exchange;
    if (!description.description.empty()) {
        out.description = description.description;
    }
    return out;
}

}  // namespace velquor::ibkr

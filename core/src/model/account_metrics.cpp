/*
 * Fills an account's money figures from a JSON object and renders them as debug text. JSON keys
 * are camelCase while the debug names are those of the C++ fields, so a new figure needs an entry
 * in both chains as well as in the struct.
 */
#include "model/account_metrics.hpp"

#include "model/debug_format.hpp"
#include "model/record_reader.hpp"

namespace velquor {

std::optional<std::string> read_json_value(const Json& j, AccountMetrics& out) {
    // The count equals the number of optional reads chained below, so the two change together.
    // Every target has the same type, so the compiler would not notice two swapped members.
    RecordReader r(j, "AccountMetrics", 12);
    r.optional("availableFunds", out.available_funds)
        .optional("openPl", out.open_pl)
        .optional("equity", out.equity)
        .optional("initialMargin", out.initial_margin)
        .optional("maintenanceMargin", out.maintenance_margin)
        .optional("netLiquidation", out.net_liquidation)
        .optional("cashWithoutLoan", out.cash_without_loan)
        .optional("stockBuyingPower", out.stock_buying_power)
        .optional("settledFunds", out.settled_funds)
        .optional("dayClosedPl", out.day_closed_pl)
        .optional("dayNetPl", out.day_net_pl)
        .optional("dayOpenPl", out.day_open_pl);
    return r.error();
}

void append_debug(std::string& out, const AccountMetrics& m) {
    DebugStruct(out, "AccountMetrics")
        .field("available_funds", m.available_funds)
        .field("open_pl", m.open_pl)
        .field("equity", m.equity)
        .field("initial_margin", m.initial_margin)
        .field("maintenance_margin", m.maintenance_margin)
        .field("net_liquidation", m.net_liquidation)
        .field("cash_without_loan", m.cash_without_loan)
        .field("stock_buying_power", m.stock_buying_power)
        .field("settled_funds", m.settled_funds)
        .field("day_closed_pl", m.day_closed_pl)
        .field("day_net_pl", m.day_net_pl)
        .field("day_open_pl", m.day_open_pl)
        .finish();
}

}  // namespace velquor

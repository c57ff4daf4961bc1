/*
 * Renders one account as debug text: id appears as a bare quoted string, the five optional fields
 * as Some(…) or None.
 */
#include "model/account_info.hpp"

#include "model/debug_format.hpp"

namespace velquor {

void append_debug(std::string& out, const AccountInfo& a) {
    DebugStruct(out, "AccountInfo")
        .field("id", a.id)
        .field("account_code", a.account_code)
        .field("cash_type", a.cash_type)
        .field("trade_asset_types", a.trade_asset_types)
        .field("currency", a.currency)
        .field("paper_money", a.paper_money)
        .finish();
}

}  // namespace velquor

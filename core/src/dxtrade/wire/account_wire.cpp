/*
 * Reads the account bodies field by field through a RecordReader and converts a wire account into
 * the application's form. Each read_json_value fills its output and returns the reader's error, or
 * nothing on success, so the output is meant for use only when no error comes back.
 */
#include "dxtrade/wire/account_wire.hpp"

#include <utility>

#include "dxtrade/wire/account_text.hpp"
#include "model/record_reader.hpp"

namespace velquor::dxtrade {

std::optional<std::string> read_json_value(const Json& j, DxTradeAccount& out) {
    RecordReader r(j, "DxTradeAccount", 6);
    r.required("id", out.id)
        .optional("accountCode", out.account_code)
        .optional("paperMoney", out.paper_money)
        .optional("cashType", out.cash_type)
        .optional("tradeAssetTypes", out.trade_asset_types)
        .optional("currency", out.currency);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, AccountsBody& out) {
    RecordReader r(j, "AccountsBody", 2);
    r.optional("currentAccount", out.current_account)
        .defaulted("availableAccounts", out.available_accounts);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, AccountMetricsBody& out) {
    RecordReader r(j, "AccountMetricsBody", 1);
    r.optional("allMetrics", out.all_metrics);
    return r.error();
}

AccountInfo to_account_info(DxTradeAccount&& account) {
    // The values are positional and must follow the member order of AccountInfo, which puts the
    // paper flag last. The strings and the asset list are moved out, so the source account is
    // spent afterwards.
    return AccountInfo{account_text(account.id),     std::move(account.account_code),
                       std::move(account.cash_type), std::move(account.trade_asset_types),
                       std::move(account.currency),  account.paper_money};
}

}  // namespace velquor::dxtrade

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/account_info.hpp"
#include "model/account_metrics.hpp"
#include "model/json.hpp"

// The account bodies of the stream: the account list and the money figures.
namespace velquor::dxtrade {

struct DxTradeAccount {
    Json id;  // required; any JSON value
    std::optional<std::string> account_code;
    std::optional<bool> paper_money;
    std::optional<std::string> cash_type;
    std::optional<std::vector<std::string>> trade_asset_types;
    std::optional<std::string> currency;

    bool operator==(const DxTradeAccount&) const = default;
};

/// The body of "ACCOUNTS".
struct AccountsBody {
    std::optional<DxTradeAccount> current_account;
    std::vector<DxTradeAccount> available_accounts;  // empty when absent

    bool operator==(const AccountsBody&) const = default;
};

/// The body of "ACCOUNT_METRICS".
struct AccountMetricsBody {
    std::optional<AccountMetrics> all_metrics;

    bool operator==(const AccountMetricsBody&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, DxTradeAccount& out);
std::optional<std::string> read_json_value(const Json& j, AccountsBody& out);
std::optional<std::string> read_json_value(const Json& j, AccountMetricsBody& out);

/// The account as the application knows it; the id is rendered like an envelope's account.
AccountInfo to_account_info(DxTradeAccount&& account);

}  // namespace velquor::dxtrade

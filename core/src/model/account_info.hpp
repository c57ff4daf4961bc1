#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velquor {

/// One brokerage account of the login.
struct AccountInfo {
    std::string id;
    std::optional<std::string> account_code;
    std::optional<std::string> cash_type;
    std::optional<std::vector<std::string>> trade_asset_types;
    std::optional<std::string> currency;
    std::optional<bool> paper_money;  // true for a paper-trading account

    bool operator==(const AccountInfo&) const = default;
};

void append_debug(std::string& out, const AccountInfo& account);

}  // namespace velquor

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/account_info.hpp"

namespace velquor::ibkr {

/// The `AccountInfo` of one managed account: id and account code are the account id, the
/// currency is USD, and the account counts as paper money exactly when its id begins "DU".
AccountInfo account_entry(std::string_view account_id);

/// The account an IBKR connection trades: `configured` when it is one of `managed`, else the
/// first managed account. `managed` must not be empty.
std::string choose_account(const std::vector<std::string>& managed,
                           const std::optional<std::string>& configured);

}  // namespace velquor::ibkr

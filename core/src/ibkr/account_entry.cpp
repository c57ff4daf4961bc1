/*
 * Builds account records from the id alone and picks the account to trade, without asking TWS
 * anything.
 */
#include "ibkr/account_entry.hpp"

#include <algorithm>

namespace velquor::ibkr {

AccountInfo account_entry(std::string_view account_id) {
    AccountInfo info;
    info.id = std::string(account_id);
    info.account_code = std::string(account_id);
    info.currency = "USD";
    info.paper_money = account_id.starts_with("DU");
    return info;
}

std::string choose_account(const std::vector<std::string>& managed,
                           const std::optional<std::string>& configured) {
    if (configured && std::ranges::find(managed, *configured) != managed.end()) {
        return *configured;
    }
    // `front()` on an empty vector is undefined behaviour, so `connect` turns an empty list away
    // before calling this.
    return managed.front();
}

}  // namespace velquor::ibkr

/*
 * Picks the text by JSON kind; strings skip compact_json, which would keep their quotes.
 */
#include "dxtrade/wire/account_text.hpp"

namespace velquor::dxtrade {

std::string account_text(const Json& account_id) {
    if (account_id.is_null()) {
        return {};
    }
    if (account_id.is_string()) {
        return account_id.get_ref<const std::string&>();
    }
    return compact_json(account_id);
}

}  // namespace velquor::dxtrade

#pragma once

#include <string>
#include <string_view>

#include "broker/result.hpp"
#include "ibkr/tws/types.hpp"

namespace velquor::tws {

// One function per request. Each returns the message payload (fields, each ending in NUL);
// `frame()` puts the length in front. Functions taking text fail when a text is not
// printable ASCII.

Result<std::string> encode_start_api(int client_id, std::string_view optional_capabilities = {});
std::string encode_req_managed_accts();
std::string encode_req_current_time();
std::string encode_req_ids(int num_ids = 1);
std::string encode_req_positions();
std::string encode_cancel_positions();
std::string encode_req_open_orders();
std::string encode_req_all_open_orders();
std::string encode_req_auto_open_orders(bool auto_bind);
/// A plain order (no combo legs, algo, conditions or delta-neutral parts) for `contract`.
/// `server_version` selects the layout inside the declared window.
Result<std::string> encode_place_order(int server_version, int order_id, const Contract& contract,
                                       const Order& order);
std::string encode_cancel_order(int order_id);
Result<std::string> encode_req_contract_details(int request_id, const Contract& contract);
Result<std::string> encode_req_matching_symbols(int request_id, std::string_view pattern);
Result<std::string> encode_req_account_summary(int request_id, std::string_view group,
                                               std::string_view tags);
std::string encode_cancel_account_summary(int request_id);
Result<std::string> encode_req_pnl(int request_id, std::string_view account,
                                   std::string_view model_code = {});
std::string encode_cancel_pnl(int request_id);

}  // namespace velquor::tws

#pragma once

#include <string>
#include <string_view>

#include "broker/result.hpp"
#include "ibkr/tws/market_data.hpp"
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
std::string encode_req_market_data_type(MarketDataKind kind);
/// Streaming top of book with TWS's default ticks (no generic ticks, no snapshot).
Result<std::string> encode_req_mkt_data(int request_id, const Contract& contract);
std::string encode_cancel_mkt_data(int request_id);
/// `smart_depth` aggregates every venue the account has depth for; the cancel must repeat it.
Result<std::string> encode_req_mkt_depth(int request_id, const Contract& contract, int rows,
                                         bool smart_depth);
std::string encode_cancel_mkt_depth(int request_id, bool smart_depth);
/// Live ticks only (`numberOfTicks` 0); `tick_type` is "Last", "AllLast", "BidAsk" or
/// "MidPoint".
Result<std::string> encode_req_tick_by_tick(int request_id, const Contract& contract,
                                            std::string_view tick_type);
std::string encode_cancel_tick_by_tick(int request_id);

}  // namespace velquor::tws

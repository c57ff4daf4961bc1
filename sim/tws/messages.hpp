#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tws/world.hpp"

namespace velquor::sim {

// The messages the simulator sends, laid out as TWS lays them out at server versions 176-178
// and filled with the kinds of values real TWS sends. Each returns the framed bytes.

std::string server_reply(int server_version);
std::string managed_accounts(const std::vector<std::string>& accounts);
std::string next_valid_id(int order_id);
std::string error_message(int id, int code, std::string_view text, std::string_view json = {});
/// The text of error 321: "Error validating request.-'<code>' : cause - <cause>".
std::string validation_error(std::string_view code, std::string_view cause);
std::string position(const Holding& holding, const Listing& listing);
std::string position_end();
/// currentTime: the simulator's clock in whole Unix seconds.
std::string current_time(std::chrono::system_clock::time_point now);
/// `trailing_fields` appends empty fields real TWS has been seen to add.
std::string open_order(const SimOrder& order, const Listing& listing, int server_version,
                       int trailing_fields);
std::string order_status(const SimOrder& order);
std::string open_order_end();
std::string exec_details(const SimOrder& order, const Listing& listing, std::string_view exec_id,
                         double quantity, double price, int server_version);
std::string commission_report(std::string_view exec_id, double commission);
std::string contract_details(int request_id, const Listing& listing);
std::string contract_details_end(int request_id);
std::string symbol_samples(int request_id, const std::vector<const Listing*>& listings);
std::string account_summary(int request_id, std::string_view account, std::string_view tag,
                            std::string_view value, std::string_view currency);
std::string account_summary_end(int request_id);
std::string pnl(int request_id, const AccountBook& book, int tick);

// Market data. Sizes are shares, written as TWS writes decimals.
/// tickPrice at version 6: exactly seven fields.
std::string tick_price(int request_id, int tick_type, double price, double size, int mask);
std::string tick_size(int request_id, int tick_type, double size);
std::string tick_string(int request_id, int tick_type, std::string_view value);
std::string tick_generic(int request_id, int tick_type, double value);
std::string tick_req_params(int request_id, double min_tick, std::string_view bbo_exchange,
                            int snapshot_permissions);
std::string market_data_type(int request_id, int type);
std::string tick_snapshot_end(int request_id);
/// updateMktDepth: a row of a venue without market makers.
std::string market_depth(int request_id, int position, int operation, int side, double price,
                         double size);
/// updateMktDepthL2: a row naming its venue or market maker.
std::string market_depth_l2(int request_id, int position, std::string_view market_maker,
                            int operation, int side, double price, double size, bool smart);
/// tickByTick Last (1) or AllLast (2).
std::string tick_by_tick_trade(int request_id, int type, long long time, double price,
                               double size, std::string_view exchange);
std::string tick_by_tick_bid_ask(int request_id, long long time, double bid, double ask,
                                 double bid_size, double ask_size);
std::string tick_by_tick_mid_point(int request_id, long long time, double mid);

/// A quantity as TWS writes a decimal: "100", "0.5".
std::string quantity_text(double quantity);

}  // namespace velquor::sim

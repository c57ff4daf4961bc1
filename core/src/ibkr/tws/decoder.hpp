#pragma once

#include <span>
#include <string>
#include <vector>

#include "broker/result.hpp"
#include "ibkr/tws/market_data.hpp"
#include "ibkr/tws/types.hpp"

namespace velquor::tws {

// One function per message read. Each takes the message's fields including the message id
// (field 1); fields beyond the known layout are ignored, missing fields fail the decode.

/// The handshake reply: the negotiated server version and TWS's connection time text.
struct ServerReply {
    int server_version = 0;
    std::string connection_time;
};

/// An answer that carries the request id it belongs to.
template <class T>
struct RequestAnswer {
    int request_id = 0;
    T value;
};

using Fields = std::span<const std::string>;

/// The message id (field 1); fails when it is missing or not a number.
Result<int> decode_message_id(Fields fields);

Result<ServerReply> decode_server_reply(Fields fields);
Result<std::vector<std::string>> decode_managed_accounts(Fields fields);
Result<int> decode_next_valid_id(Fields fields);
Result<Position> decode_position(Fields fields);
Result<OpenOrder> decode_open_order(Fields fields, int server_version);
Result<OrderStatus> decode_order_status(Fields fields);
Result<RequestAnswer<ContractDetails>> decode_contract_details(Fields fields);
/// contractDetailsEnd and accountSummaryEnd: message id, version field, request id.
Result<int> decode_request_end(Fields fields);
Result<RequestAnswer<std::vector<ContractDescription>>> decode_symbol_samples(Fields fields);
Result<RequestAnswer<AccountSummaryValue>> decode_account_summary(Fields fields);
Result<RequestAnswer<Pnl>> decode_pnl(Fields fields);
Result<ErrorMessage> decode_error(Fields fields);
Result<TickPrice> decode_tick_price(Fields fields);
Result<TickSize> decode_tick_size(Fields fields);
Result<TickString> decode_tick_string(Fields fields);
Result<MarketDataTypeNote> decode_market_data_type(Fields fields);
/// updateMktDepth (12) and updateMktDepthL2 (13).
Result<DepthRow> decode_depth_row(Fields fields);
/// A tickByTick of a trade (types 1 and 2); nullopt for bid/ask, midpoint and "none" ticks.
Result<std::optional<TickByTickTrade>> decode_tick_by_tick(Fields fields);

}  // namespace velquor::tws

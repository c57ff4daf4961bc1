#include "ibkr/tws/encoder.hpp"

#include "ibkr/tws/fields.hpp"
#include "ibkr/tws/protocol.hpp"

namespace velquor::tws {

namespace {

// Messages without text fields cannot be refused, so their payload is taken directly.
std::string plain(const FieldWriter& writer) { return *writer.finish(); }

void write_contract_head(FieldWriter& w, const Contract& c) {
    w.integer(c.con_id)
        .text(c.symbol)
        .text(c.sec_type)
        .text(c.last_trade_date_or_contract_month)
        .real(c.strike)
        .text(c.right)
        .text(c.multiplier)
        .text(c.exchange)
        .text(c.primary_exchange)
        .text(c.currency)
        .text(c.local_symbol)
        .text(c.trading_class);
}

void write_order_main(FieldWriter& w, const Order& o) {
    w.text(o.action)
        .decimal(o.total_quantity)
        .text(o.order_type)
        .optional_real(o.lmt_price)
        .optional_real(o.aux_price)
        .text(o.tif)
        .empty()             // ocaGroup
        .text(o.account)
        .empty()             // openClose
        .integer(0)          // origin: customer
        .text(o.order_ref)
        .boolean(o.transmit)
        .integer(o.parent_id)
        .boolean(false)      // blockOrder
        .boolean(false)      // sweepToFill
        .integer(0)          // displaySize
        .integer(0)          // triggerMethod
        .boolean(o.outside_rth)
        .boolean(false)      // hidden
        .empty()             // sharesAllocation
        .integer(0)          // discretionaryAmt
        .empty()             // goodAfterTime
        .empty()             // goodTillDate
        .empty()             // faGroup
        .empty()             // faMethod
        .empty();            // faPercentage
}

void write_order_rest(FieldWriter& w) {
    w.empty()                // modelCode
        .integer(0)          // shortSaleSlot
        .empty()             // designatedLocation
        .integer(-1)         // exemptCode
        .integer(0)          // ocaType
        .empty()             // rule80A
        .empty()             // settlingFirm
        .boolean(false)      // allOrNone
        .empty()             // minQty
        .empty()             // percentOffset
        .boolean(false)      // eTradeOnly
        .boolean(false)      // firmQuoteOnly
        .empty()             // nbboPriceCap
        .integer(0)          // auctionStrategy
        .empty()             // startingPrice
        .empty()             // stockRefPrice
        .empty()             // delta
        .empty()             // stockRangeLower
        .empty()             // stockRangeUpper
        .boolean(false)      // overridePercentageConstraints
        .empty()             // volatility
        .empty()             // volatilityType
        .empty()             // deltaNeutralOrderType
        .empty()             // deltaNeutralAuxPrice
        .integer(0)          // continuousUpdate
        .empty()             // referencePriceType
        .empty()             // trailStopPrice
        .empty()             // trailingPercent
        .empty()             // scaleInitLevelSize
        .empty()             // scaleSubsLevelSize
        .empty()             // scalePriceIncrement
        .empty()             // scaleTable
        .empty()             // activeStartTime
        .empty()             // activeStopTime
        .empty()             // hedgeType
        .boolean(false)      // optOutSmartRouting
        .empty()             // clearingAccount
        .empty()             // clearingIntent
        .boolean(false)      // notHeld
        .boolean(false)      // deltaNeutralContract present
        .empty()             // algoStrategy
        .empty()             // algoId
        .boolean(false)      // whatIf
        .empty()             // orderMiscOptions
        .boolean(false)      // solicited
        .boolean(false)      // randomizeSize
        .boolean(false)      // randomizePrice
        .integer(0)          // conditionsCount
        .empty()             // adjustedOrderType
        .empty()             // triggerPrice
        .empty()             // lmtPriceOffset
        .empty()             // adjustedStopPrice
        .empty()             // adjustedStopLimitPrice
        .empty()             // adjustedTrailingAmount
        .integer(0)          // adjustableTrailingUnit
        .empty()             // extOperator
        .empty()             // softDollarTier name
        .empty()             // softDollarTier value
        .empty()             // cashQty
        .empty()             // mifid2DecisionMaker
        .empty()             // mifid2DecisionAlgo
        .empty()             // mifid2ExecutionTrader
        .empty()             // mifid2ExecutionAlgo
        .boolean(false)      // dontUseAutoPriceForHedge
        .boolean(false)      // isOmsContainer
        .boolean(false)      // discretionaryUpToLimitPrice
        .empty()             // usePriceMgmtAlgo
        .empty()             // duration
        .empty()             // postToAts
        .boolean(false)      // autoCancelParent
        .empty()             // advancedErrorOverride
        .empty();            // manualOrderTime
}

}  // namespace

Result<std::string> encode_start_api(int client_id, std::string_view optional_capabilities) {
    FieldWriter w;
    w.integer(out::kStartApi).integer(2).integer(client_id).text(optional_capabilities);
    return w.finish();
}

std::string encode_req_managed_accts() {
    return plain(FieldWriter().integer(out::kReqManagedAccts).integer(1));
}

std::string encode_req_current_time() {
    return plain(FieldWriter().integer(out::kReqCurrentTime).integer(1));
}

std::string encode_req_ids(int num_ids) {
    return plain(FieldWriter().integer(out::kReqIds).integer(1).integer(num_ids));
}

std::string encode_req_positions() {
    return plain(FieldWriter().integer(out::kReqPositions).integer(1));
}

std::string encode_cancel_positions() {
    return plain(FieldWriter().integer(out::kCancelPositions).integer(1));
}

std::string encode_req_open_orders() {
    return plain(FieldWriter().integer(out::kReqOpenOrders).integer(1));
}

std::string encode_req_all_open_orders() {
    return plain(FieldWriter().integer(out::kReqAllOpenOrders).integer(1));
}

std::string encode_req_auto_open_orders(bool auto_bind) {
    return plain(FieldWriter().integer(out::kReqAutoOpenOrders).integer(1).boolean(auto_bind));
}

Result<std::string> encode_place_order(int server_version, int order_id, const Contract& contract,
                                       const Order& order) {
    FieldWriter w;
    w.integer(out::kPlaceOrder).integer(order_id);
    write_contract_head(w, contract);
    w.text(contract.sec_id_type).text(contract.sec_id);
    write_order_main(w, order);
    if (server_version < kFaProfileDesupport) {
        w.empty();  // faProfile
    }
    write_order_rest(w);
    return w.finish();
}

std::string encode_cancel_order(int order_id) {
    return plain(FieldWriter().integer(out::kCancelOrder).integer(1).integer(order_id).empty());
}

Result<std::string> encode_req_contract_details(int request_id, const Contract& contract) {
    FieldWriter w;
    w.integer(out::kReqContractDetails).integer(8).integer(request_id);
    write_contract_head(w, contract);
    w.boolean(false)  // includeExpired
        .text(contract.sec_id_type)
        .text(contract.sec_id)
        .text(contract.issuer_id);
    return w.finish();
}

Result<std::string> encode_req_matching_symbols(int request_id, std::string_view pattern) {
    FieldWriter w;
    w.integer(out::kReqMatchingSymbols).integer(request_id).text(pattern);
    return w.finish();
}

Result<std::string> encode_req_account_summary(int request_id, std::string_view group,
                                               std::string_view tags) {
    FieldWriter w;
    w.integer(out::kReqAccountSummary).integer(1).integer(request_id).text(group).text(tags);
    return w.finish();
}

std::string encode_cancel_account_summary(int request_id) {
    return plain(FieldWriter().integer(out::kCancelAccountSummary).integer(1).integer(request_id));
}

Result<std::string> encode_req_pnl(int request_id, std::string_view account,
                                   std::string_view model_code) {
    FieldWriter w;
    w.integer(out::kReqPnl).integer(request_id).text(account).text(model_code);
    return w.finish();
}

std::string encode_cancel_pnl(int request_id) {
    return plain(FieldWriter().integer(out::kCancelPnl).integer(request_id));
}

std::string encode_req_market_data_type(MarketDataKind kind) {
    return plain(
        FieldWriter().integer(out::kReqMarketDataType).integer(1).integer(static_cast<int>(kind)));
}

Result<std::string> encode_req_mkt_data(int request_id, const Contract& contract) {
    FieldWriter w;
    w.integer(out::kReqMktData).integer(11).integer(request_id);
    write_contract_head(w, contract);
    w.boolean(false)   // no delta-neutral contract
        .empty()       // genericTickList
        .boolean(false)  // snapshot
        .boolean(false)  // regulatorySnapshot
        .empty();        // mktDataOptions
    return w.finish();
}

std::string encode_cancel_mkt_data(int request_id) {
    return plain(FieldWriter().integer(out::kCancelMktData).integer(2).integer(request_id));
}

Result<std::string> encode_req_mkt_depth(int request_id, const Contract& contract, int rows,
                                         bool smart_depth) {
    FieldWriter w;
    w.integer(out::kReqMktDepth).integer(5).integer(request_id);
    write_contract_head(w, contract);
    w.integer(rows).boolean(smart_depth).empty();  // mktDepthOptions
    return w.finish();
}

std::string encode_cancel_mkt_depth(int request_id, bool smart_depth) {
    return plain(FieldWriter()
                     .integer(out::kCancelMktDepth)
                     .integer(1)
                     .integer(request_id)
                     .boolean(smart_depth));
}

Result<std::string> encode_req_tick_by_tick(int request_id, const Contract& contract,
                                            std::string_view tick_type) {
    FieldWriter w;
    w.integer(out::kReqTickByTickData).integer(request_id);
    write_contract_head(w, contract);
    w.text(tick_type).integer(0).boolean(false);  // numberOfTicks, ignoreSize
    return w.finish();
}

std::string encode_cancel_tick_by_tick(int request_id) {
    return plain(FieldWriter().integer(out::kCancelTickByTickData).integer(request_id));
}

}  // namespace velquor::tws

/*
 * Turns simulator data into the byte strings that go to a client. Nearly every builder starts an
 * OutMessage with the numeric message type, appends fields in a fixed order and ends with
 * framed(). Clients read the fields by position, so a missing or extra field shifts the meaning of
 * everything after it; empty and placeholder fields matter as much as filled ones. An open order
 * is put together from five helpers that must run in sequence. The builders keep no state between
 * calls, so the caller decides the order in which messages are sent.
 */
#include "tws/messages.hpp"

#include <charconv>
#include <cmath>

#include "tws/sim_wire.hpp"

namespace velquor::sim {

namespace {

// Sent as a single comma-separated field, the same for every listing. The adjoining literals are
// joined as they stand, so each line except the last must end in a comma.
constexpr const char* kOrderTypes =
    "ACTIVETIM,AD,ADJUST,ALERT,ALGO,ALLOC,AVGCOST,BASKET,BENCHPX,COND,CONDORDER,DARKONLY,DARKPOLL,"
    "DAY,DEACT,DEACTDIS,DEACTEOD,DIS,DUR,GAT,GTC,GTD,GTT,HID,IBKRATS,ICE,IMB,IOC,LIT,LMT,LOC,MIDPX,"
    "MIT,MKT,MOC,MTL,NGCOMB,NODARK,NONALGO,OCA,OPG,OPGREROUT,PEGBENCH,PEGMID,POSTATS,POSTONLY,"
    "PREOPGRTH,PRICECHK,REL,REL2MID,RELPCTOFS,RPI,RTH,SCALE,SCALEODD,SCALERST,SIZECHK,SNAPMID,"
    "SNAPMKT,SNAPREL,STP,STPLMT,SWEEP,TRAIL,TRAILLIT,TRAILLMT,TRAILMIT,WHATIF";
constexpr const char* kValidExchanges =
    "SMART,AMEX,NYSE,CBOE,PHLX,ISE,CHX,ARCA,ISLAND,DRCTEDGE,BEX,BATS,EDGEA,BYX,IEX,EDGX,FOXRIVER,"
    "PEARL,NYSENAT,LTSE,MEMX,IBEOS,OVERNIGHT,TPLUS0,PSX";
// Days are separated by semicolons, each either CLOSED or a start and an end with date and time.
// The times are read in the US/Eastern zone that contract_details sends just before them.
constexpr const char* kTradingHours =
    "20250101:CLOSED;20250102:0400-20250102:2000;20250103:0400-20250103:2000;"
    "20250104:CLOSED;20250105:CLOSED;20250106:0400-20250106:2000";
// Lists the same days as kTradingHours with the shorter 0930 to 1600 session, so a day added to
// one belongs in the other too.
constexpr const char* kLiquidHours =
    "20250101:CLOSED;20250102:0930-20250102:1600;20250103:0930-20250103:1600;"
    "20250104:CLOSED;20250105:CLOSED;20250106:0930-20250106:1600";

// Returns the message so that calls can be chained. A count of zero or less adds nothing, which is
// how open_order behaves without trailing fields.
OutMessage& repeat_empty(OutMessage& m, int n) {
    for (int k = 0; k < n; ++k) {
        m.e();
    }
    return m;
}

// Like repeat_empty, but writes the placeholder for a double that has no value.
OutMessage& repeat_max(OutMessage& m, int n) {
    for (int k = 0; k < n; ++k) {
        m.max_d();
    }
    return m;
}

// The order id followed by the contract. A stock has no expiry or multiplier, so those stay empty,
// while strike and right are sent as "0" and "?". position and exec_details fill the same two
// slots differently, with a double zero and an empty field.
void open_order_contract(OutMessage& m, const SimOrder& o, const Listing& l) {
    m.i(o.order_id).i(l.con_id).s(l.symbol).s("STK").e().s("0").s("?").e().s("SMART").s("USD")
        .s(l.symbol).s("NMS");
}

// Covers the order from its action to the volatility type. A limit or auxiliary price that is not
// set goes out as 0. The allocation text joins permanent id, account and quantity: id 1234,
// account A1 and 100 shares give "1234.0/A1/100".
void open_order_head(OutMessage& m, const SimOrder& o, int server_version) {
    m.s(o.action).s(quantity_text(o.quantity)).s(o.order_type).d(o.lmt_price.value_or(0.0))
        .d(o.aux_price.value_or(0.0)).s(o.tif).e().s(o.account).e().i(0).e().i(o.client_id).i(o.perm_id)
        .i(0).i(0).i(0).e()
        .s(std::to_string(o.perm_id) + ".0/" + o.account + "/" + quantity_text(o.quantity))
        .e().e().e();
    // Version 176 has one field more here than 177 and 178. Sending it to a newer client would
    // shift all the fields that follow.
    if (server_version < 177) {
        m.e();  // faProfile
    }
    repeat_empty(m, 5);                   // modelCode .. settlingFirm
    m.i(0).e().i(-1).i(0);                // shortSaleSlot .. auctionStrategy
    repeat_empty(m, 5);                   // startingPrice .. stockRangeUpper
    m.s(kIntMax).i(0).i(0).i(0).e().i(3)  // displaySize .. ocaType
        .i(0).i(0).e()                    // eTradeOnly, firmQuoteOnly, nbboPriceCap
        .i(0).i(0).e().i(0);              // parentId .. volatilityType
}

// Depends on nothing in the order: these are fixed values for features the simulated orders do not
// use.
void open_order_middle(OutMessage& m) {
    m.s("None").e();                                     // deltaNeutralOrderType, auxPrice
    // These eight fields are present because the order type before them is not empty; the two have
    // to change together.
    m.i(0).e().e().e().s("?").i(0).i(0).e();             // the block "None" brings along
    m.i(0).i(0);                                         // continuousUpdate, referencePriceType
    repeat_empty(m, 5);                                  // trailStopPrice .. comboLegsDescrip
    // Each zero is a count of entries, so no entries follow it.
    m.i(0).i(0).i(0);                                    // leg, order-leg, routing-param counts
    // With the price increment empty, the optional scale fields that would otherwise follow are
    // left out.
    m.s(kIntMax).s(kIntMax).e();                         // scale sizes, scalePriceIncrement
    m.e();                                               // hedgeType
    m.i(0).e().s("IB").i(0).i(0);                        // optOutSmartRouting .. dn contract
    m.e();                                               // algoStrategy
    m.i(0).i(0);                                         // solicited, whatIf
}

// The nine placeholders stand for the margin and equity figures before, change and after, which
// the simulator does not compute.
void open_order_state(OutMessage& m, const SimOrder& o) {
    m.s(o.status);
    repeat_max(m, 9);
    // Both branches write four fields: commission, its minimum and maximum, and the currency. Keep
    // them equal in number, or warningText moves.
    if (o.commission) {
        m.d(*o.commission).e().e().s("USD");
    } else {
        repeat_empty(m, 4);
    }
    m.e();  // warningText
}

void open_order_tail(OutMessage& m) {
    m.i(0).i(0);      // randomizeSize, randomizePrice
    // A zero count means that no condition fields follow.
    m.i(0);           // conditionsCount
    m.s("None");      // adjustedOrderType
    repeat_max(m, 6);
    m.i(0);           // adjustableTrailingUnit
    repeat_empty(m, 3);
    m.i(0).i(1).i(0).i(0).i(0);  // cashQty .. usePriceMgmtAlgo
    m.e().e().i(0);              // duration, postToAts, autoCancelParent
    repeat_empty(m, 5);          // minTradeQty .. midOffsetAtHalf
}

}  // namespace

// Whole numbers lose their decimal point and others keep only the digits they need: 100.0 gives
// "100" and 0.5 gives "0.5", where std::to_string would give "0.500000".
std::string quantity_text(double quantity) {
    // The bound keeps the cast within the range of long long. Infinity fails it, and NaN already
    // fails the first comparison.
    if (quantity == std::floor(quantity) && std::abs(quantity) < 1e15) {
        return std::to_string(static_cast<long long>(quantity));
    }
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double;
    // the fixed format rules out an exponent.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, quantity,
                                   std::chars_format::fixed);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// The handshake reply has no message type, so it is built by hand instead of through OutMessage:
// the version and a time text, each ended by a null byte, then framed. The time is constant and
// does not follow the clock.
std::string server_reply(int server_version) {
    std::string payload = std::to_string(server_version);
    payload.push_back('\0');
    payload += "20250101 12:00:00 EST";
    payload.push_back('\0');
    return frame_payload(payload);
}

std::string managed_accounts(const std::vector<std::string>& accounts) {
    std::string list;
    for (const auto& a : accounts) {
        // Puts a comma before every account but the first, so A1 and A2 give "A1,A2".
        list += (list.empty() ? "" : ",") + a;
    }
    return OutMessage(15).i(1).s(list).framed();
}

std::string next_valid_id(int order_id) { return OutMessage(9).i(1).i(order_id).framed(); }

// The json field is written even when the caller leaves it out, which keeps the field count
// constant.
std::string error_message(int id, int code, std::string_view text, std::string_view json) {
    return OutMessage(4).i(2).i(id).i(code).s(text).s(json).framed();
}

// Returns bare text, not a framed message; it is meant to be passed as the text of error_message.
std::string validation_error(std::string_view code, std::string_view cause) {
    return "Error validating request.-'" + std::string(code) + "' : cause - " + std::string(cause);
}

std::string position(const Holding& h, const Listing& l) {
    return OutMessage(61).i(3).s(h.account).i(l.con_id).s(l.symbol).s("STK").e().d(0.0).e().e()
        .s(l.primary_exchange).s("USD").s(l.symbol).s("NMS").s(quantity_text(h.quantity))
        .d(h.avg_cost).framed();
}

std::string position_end() { return OutMessage(62).i(1).framed(); }

std::string current_time(std::chrono::system_clock::time_point now) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return OutMessage(49).i(1).i(seconds).framed();
}

// The five parts follow the field order of the message and cannot be rearranged. Extra empty
// fields go at the very end, where they do not move any known field.
std::string open_order(const SimOrder& order, const Listing& listing, int server_version,
                       int trailing_fields) {
    OutMessage m(5);
    open_order_contract(m, order, listing);
    open_order_head(m, order, server_version);
    open_order_middle(m);
    open_order_state(m, order);
    open_order_tail(m);
    repeat_empty(m, trailing_fields);
    return m.framed();
}

// The remaining quantity is derived: 100 ordered with 30 filled sends "30" and then "70". The
// average fill price is also sent as the last fill price.
std::string order_status(const SimOrder& o) {
    return OutMessage(3).i(o.order_id).s(o.status).s(quantity_text(o.filled))
        .s(quantity_text(o.quantity - o.filled)).d(o.avg_fill_price).i(o.perm_id).i(0)
        .d(o.avg_fill_price).i(o.client_id).e().d(0.0).framed();
}

std::string open_order_end() { return OutMessage(53).i(1).framed(); }

// quantity and price describe this one fill, while o.filled and o.avg_fill_price are running
// totals, so the order must be updated before the call. If 100 shares fill as 60 and then 40, the
// second message carries 40 and a total of 100.
std::string exec_details(const SimOrder& o, const Listing& l, std::string_view exec_id,
                         double quantity, double price, int server_version) {
    OutMessage m(11);
    // The request id -1 marks an execution that does not answer a request. The execution time is a
    // fixed text, the same for every fill.
    m.i(-1).i(o.order_id).i(l.con_id).s(l.symbol).s("STK").e().d(0.0).e().e().s("ISLAND")
        .s("USD").s(l.symbol).s("NMS").s(exec_id).s("20250102  09:30:01").s(o.account)
        .s("ISLAND").s(o.action == "BUY" ? "BOT" : "SLD").s(quantity_text(quantity)).d(price)
        .i(o.perm_id).i(o.client_id).i(0).s(quantity_text(o.filled)).d(o.avg_fill_price).e()
        .e().e().e().i(2);
    // Only clients at 178 expect this field.
    if (server_version >= 178) {
        m.i(0);  // pendingPriceRevision
    }
    return m.framed();
}

// The client matches this to an execution by exec_id, so pass the same id that went to
// exec_details. Realized profit and yield are sent as having no value.
std::string commission_report(std::string_view exec_id, double commission) {
    return OutMessage(59).i(1).s(exec_id).d(commission).s("USD").max_d().max_d().e().framed();
}

// Describes a listing as a US stock. The category is sent twice because it also fills the
// subcategory slot.
std::string contract_details(int request_id, const Listing& l) {
    OutMessage m(10);
    m.i(request_id).s(l.symbol).s("STK").e().d(0.0).e().s("SMART").s("USD").s(l.symbol)
        .s("NMS").s("NMS").i(l.con_id).d(l.min_tick).e().s(kOrderTypes).s(kValidExchanges)
        .i(1).i(0).s(l.long_name).s(l.primary_exchange).e().s(l.industry).s(l.category)
        .s(l.category).s("US/Eastern").s(kTradingHours).s(kLiquidHours).e().e();
    // The 1 counts the identifier pairs that follow, here the ISIN alone.
    m.i(1).s("ISIN").s(l.isin);
    // The market rule ids run parallel to kValidExchanges, one for each exchange in the same
    // order, so a change to that list needs a matching change here.
    m.i(1).e().e().s("26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26,26")
        .e().s("COMMON").s("0.0001").s("0.0001").s("100");
    return m.framed();
}

std::string contract_details_end(int request_id) {
    return OutMessage(52).i(1).i(request_id).framed();
}

// The number of listings comes first and tells the client how many rows to read; an empty result
// is sent as a count of 0.
std::string symbol_samples(int request_id, const std::vector<const Listing*>& listings) {
    OutMessage m(79);
    m.i(request_id).i(static_cast<long long>(listings.size()));
    for (const auto* l : listings) {
        m.i(l->con_id).s(l->symbol).s("STK").s(l->primary_exchange).s("USD");
        // The 5 must equal the number of derivative types after it, or the client misreads the
        // rest of the row.
        m.i(5).s("CFD").s("OPT").s("IOPT").s("WAR").s("BAG");
        m.s(l->long_name).e();
    }
    return m.framed();
}

std::string account_summary(int request_id, std::string_view account, std::string_view tag,
                            std::string_view value, std::string_view currency) {
    return OutMessage(63).i(1).i(request_id).s(account).s(tag).s(value).s(currency).framed();
}

std::string account_summary_end(int request_id) {
    return OutMessage(64).i(1).i(request_id).framed();
}

// tick makes the figures move between updates, by 0.25 each: a daily value of 100 at tick 3 is
// sent as 100.75. Unrealized profit moves along with it, realized profit stays put, and a missing
// figure goes out as the no-value placeholder.
std::string pnl(int request_id, const AccountBook& book, int tick) {
    OutMessage m(94);
    m.i(request_id).d(book.daily_pnl + 0.25 * tick);
    if (book.unrealized_pnl) {
        m.d(*book.unrealized_pnl + 0.25 * tick);
    } else {
        m.max_d();
    }
    if (book.realized_pnl) {
        m.d(*book.realized_pnl);
    } else {
        m.max_d();
    }
    return m.framed();
}

std::string tick_price(int request_id, int tick_type, double price, double size, int mask) {
    return OutMessage(1).i(6).i(request_id).i(tick_type).d(price).s(quantity_text(size))
        .i(mask).framed();
}

std::string tick_size(int request_id, int tick_type, double size) {
    return OutMessage(2).i(6).i(request_id).i(tick_type).s(quantity_text(size)).framed();
}

std::string tick_string(int request_id, int tick_type, std::string_view value) {
    return OutMessage(46).i(6).i(request_id).i(tick_type).s(value).framed();
}

std::string tick_generic(int request_id, int tick_type, double value) {
    return OutMessage(45).i(6).i(request_id).i(tick_type).d(value).framed();
}

// Has no version number, unlike the tick messages above: the request id comes straight after the
// message type.
std::string tick_req_params(int request_id, double min_tick, std::string_view bbo_exchange,
                            int snapshot_permissions) {
    return OutMessage(81).i(request_id).d(min_tick).s(bbo_exchange).i(snapshot_permissions)
        .framed();
}

std::string market_data_type(int request_id, int type) {
    return OutMessage(58).i(1).i(request_id).i(type).framed();
}

std::string tick_snapshot_end(int request_id) {
    return OutMessage(57).i(1).i(request_id).framed();
}

std::string market_depth(int request_id, int position, int operation, int side, double price,
                         double size) {
    return OutMessage(12).i(1).i(request_id).i(position).i(operation).i(side).d(price)
        .s(quantity_text(size)).framed();
}

// Differs from market_depth in two places: the venue sits between position and operation, and the
// smart flag closes the message.
std::string market_depth_l2(int request_id, int position, std::string_view market_maker,
                            int operation, int side, double price, double size, bool smart) {
    return OutMessage(13).i(1).i(request_id).i(position).s(market_maker).i(operation).i(side)
        .d(price).s(quantity_text(size)).i(smart ? 1 : 0).framed();
}

// The three tick-by-tick builders share message type 99. The code after the request id tells the
// client which layout follows, so the 1 or 2 passed here and the fixed 3 and 4 below must agree
// with TickByTickKind.
std::string tick_by_tick_trade(int request_id, int type, long long time, double price,
                               double size, std::string_view exchange) {
    return OutMessage(99).i(request_id).i(type).i(time).d(price).s(quantity_text(size)).i(0)
        .s(exchange).e().framed();
}

std::string tick_by_tick_bid_ask(int request_id, long long time, double bid, double ask,
                                 double bid_size, double ask_size) {
    return OutMessage(99).i(request_id).i(3).i(time).d(bid).d(ask).s(quantity_text(bid_size))
        .s(quantity_text(ask_size)).i(0).framed();
}

std::string tick_by_tick_mid_point(int request_id, long long time, double mid) {
    return OutMessage(99).i(request_id).i(4).i(time).d(mid).framed();
}

}  // namespace velquor::sim

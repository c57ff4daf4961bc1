/*
 * Turns the text fields of one incoming TWS message into a typed value or an error. Apart from the
 * message id lookup, each decode function walks the fields once, left to right, through a
 * FieldReader, so the sequence of reads and skips is itself the wire layout: one too many or too
 * few shifts everything after it. Reads are not checked one by one; finish() at the end turns a
 * failure held by the reader into the returned error. The openOrder layout depends on server
 * version and earlier field values, so its helpers share one reader and must run in wire order.
 */
#include "ibkr/tws/decoder.hpp"

#include <fmt/format.h>

#include "ibkr/tws/fields.hpp"
#include "ibkr/tws/protocol.hpp"

namespace velquor::tws {

namespace {

// Must be the last step of a decode: the value may be built from failed reads, and it is only
// handed out once the reader reports that none failed.
template <class T>
Result<T> finish(const FieldReader& reader, T value) {
    if (auto done = reader.finish(); !done) {
        return fail(done.error());
    }
    return value;
}

// Splits one field into date and time, dropping a time zone that follows the time. A dash is taken
// as the separator if the text has one, otherwise a space. "202506" has neither, so cut is npos,
// the whole text becomes the date and last_trade_time stays untouched.
void read_last_trade_date(FieldReader& r, Contract& contract, std::string& last_trade_time) {
    const std::string text = r.text();
    const auto cut = text.find_first_of(text.find('-') != std::string::npos ? "-" : " ");
    contract.last_trade_date_or_contract_month = text.substr(0, cut);
    if (cut != std::string::npos) {
        const auto rest = text.find_first_not_of(' ', cut + 1);
        if (rest != std::string::npos) {
            // With no second space, find returns npos; npos minus rest is still a huge count,
            // which substr clips to the end of the text.
            last_trade_time = text.substr(rest, text.find(' ', rest) - rest);
        }
    }
}

// Reads one order condition; the layouts differ by type.
void skip_condition(FieldReader& r) {
    // The type decides how many fields follow the conjunction, so it has to be read first. A type
    // 4 condition sent as "4|a|0|10" takes the type, the conjunction and two more fields.
    const int type = r.integer();
    r.skip();  // conjunction
    switch (type) {
        case 1:
            r.skip(5);
            break;
        case 3:
        case 4:
            r.skip(2);
            break;
        case 5:
            r.skip(3);
            break;
        case 6:
        case 7:
            r.skip(4);
            break;
        default:
            // The layout of an unknown condition is unknown, so nothing after it can be read.
            r.reject(fmt::format("unknown order condition type {}", type));
    }
}

// The eleven contract fields as openOrder and position messages carry them, in that order.
void read_contract(FieldReader& r, Contract& c) {
    // contractDetails sends its contract fields in another order and mixed with others, so
    // decode_contract_details reads them itself instead of calling this.
    c.con_id = r.integer();
    c.symbol = r.text();
    c.sec_type = r.text();
    c.last_trade_date_or_contract_month = r.text();
    c.strike = r.number();
    c.right = r.text();
    c.multiplier = r.text();
    c.exchange = r.text();
    c.currency = r.text();
    c.local_symbol = r.text();
    c.trading_class = r.text();
}

// The id is stored twice, on the message and on the order inside it, so that both agree.
void read_open_order_contract(FieldReader& r, OpenOrder& o) {
    o.order_id = r.integer();
    o.order.order_id = o.order_id;
    read_contract(r, o.contract);
}

// Reads from the action up to volatilityType. Values that are not stored are still read, because
// the reader must move past them for parent_id and all later sections to line up.
void read_open_order_head(FieldReader& r, OpenOrder& o, int server_version) {
    auto& order = o.order;
    order.action = r.text();
    // A quantity without a value becomes 0, while the two prices below keep "no value" apart from
    // a real 0.
    order.total_quantity = r.decimal().value_or(0.0);
    order.order_type = r.text();
    order.lmt_price = r.optional_number();
    order.aux_price = r.optional_number();
    order.tif = r.text();
    r.skip();  // ocaGroup
    order.account = r.text();
    r.skip(2);  // openClose, origin
    order.order_ref = r.text();
    order.client_id = r.integer();
    order.perm_id = r.long_integer();
    order.outside_rth = r.boolean();
    r.skip(2);  // hidden, discretionaryAmt
    r.skip(2);  // goodAfterTime, sharesAllocation
    r.skip(3);  // faGroup, faMethod, faPercentage
    // Servers from kFaProfileDesupport on no longer send this field. Reading it from them, or
    // leaving it unread on an older server, would put every later field off by one.
    if (server_version < kFaProfileDesupport) {
        r.skip();  // faProfile
    }
    r.skip(3);  // modelCode, goodTillDate, rule80A
    r.optional_number();  // percentOffset
    r.skip();  // settlingFirm
    r.integer();  // shortSaleSlot
    r.skip();  // designatedLocation
    r.integer();  // exemptCode
    r.integer();  // auctionStrategy
    for (int i = 0; i < 5; ++i) {
        r.optional_number();  // startingPrice .. stockRangeUpper
    }
    r.optional_integer();  // displaySize
    r.skip(3);  // blockOrder, sweepToFill, allOrNone
    r.optional_integer();  // minQty
    r.integer();  // ocaType
    r.skip(3);  // eTradeOnly, firmQuoteOnly, nbboPriceCap
    order.parent_id = r.integer();
    r.integer();  // triggerMethod
    r.optional_number();  // volatility
    r.integer();  // volatilityType
}

// Stores nothing: its whole job is to move the reader to the order state. Several blocks here are
// present only when a preceding field says so, which is why those fields are looked at and not
// just skipped.
void read_open_order_middle(FieldReader& r) {
    const std::string delta_neutral_type = r.text();
    r.optional_number();  // deltaNeutralAuxPrice
    // "None" is what TWS sends for no delta-neutral order, and it still carries the block.
    if (!delta_neutral_type.empty()) {
        r.skip(8);
    }
    r.integer();  // continuousUpdate
    r.integer();  // referencePriceType
    r.optional_number();  // trailStopPrice
    r.optional_number();  // trailingPercent
    r.optional_number();  // basisPoints
    r.optional_integer();  // basisPointsType
    r.skip();  // comboLegsDescrip
    // count() consumes the count field first, then the product is skipped. For one leg, one price
    // and one routing parameter that is 8, 1 and 2 fields, each after its own count; a count of 0
    // skips nothing further.
    r.skip(8 * r.count(8));  // combo legs
    r.skip(r.count(1));  // order combo leg prices
    r.skip(2 * r.count(2));  // smart combo routing params
    r.optional_integer();  // scaleInitLevelSize
    r.optional_integer();  // scaleSubsLevelSize
    const auto scale_increment = r.optional_number();
    // The seven further scale fields are sent only with a positive increment. With no value or 0,
    // the next field is already hedgeType.
    if (scale_increment && *scale_increment > 0.0) {
        r.skip(7);
    }
    // The test itself consumes hedgeType; an empty one has no hedgeParam after it.
    if (!r.text().empty()) {  // hedgeType
        r.skip();  // hedgeParam
    }
    r.skip(3);  // optOutSmartRouting, clearingAccount, clearingIntent
    r.boolean();  // notHeld
    if (r.boolean()) {  // deltaNeutralContract present
        r.skip(3);
    }
    // The parameter count exists only when a strategy is named. "Vwap|2|..." skips four fields, a
    // tag and a value per parameter, and "Adaptive|0" skips none.
    if (!r.text().empty()) {  // algoStrategy
        r.skip(2 * r.count(2));
    }
    r.skip(2);  // solicited, whatIf
}

// Expects the reader just past whatIf. Commissions are optional because TWS sends an empty field
// or the largest double while it has no figure.
void read_open_order_state(FieldReader& r, OpenOrder& o) {
    auto& state = o.state;
    state.status = r.text();
    r.skip(9);  // margin and equity before / change / after
    state.commission = r.optional_number();
    state.min_commission = r.optional_number();
    state.max_commission = r.optional_number();
    state.commission_currency = r.text();
    state.warning_text = r.text();
}

// Takes the order as decoded so far, since the layout here depends on the order type that
// read_open_order_head stored; it cannot run before that.
void read_open_order_tail(FieldReader& r, const OpenOrder& o) {
    r.skip(2);  // randomizeSize, randomizePrice
    // This order type alone inserts five extra fields ahead of the condition count.
    if (o.order.order_type == "PEG BENCH") {
        r.skip(5);
    }
    const auto conditions = r.count(3);
    // Stops at the first failure, since after an unknown condition type the reader's position no
    // longer matches the layout.
    for (std::size_t i = 0; i < conditions && !r.failed(); ++i) {
        skip_condition(r);
    }
    // The two flags belong to the condition list and are left out when the list is empty; skipping
    // them regardless would swallow adjustedOrderType and the field after it.
    if (conditions > 0) {
        r.skip(2);  // conditionsIgnoreRth, conditionsCancelOrder
    }
    r.skip();  // adjustedOrderType
    for (int i = 0; i < 6; ++i) {
        r.optional_number();  // triggerPrice .. adjustedTrailingAmount
    }
    r.integer();  // adjustableTrailingUnit
    r.skip(3);  // soft dollar tier
    r.optional_number();  // cashQty
    r.skip(4);  // dontUseAutoPriceForHedge .. usePriceMgmtAlgo
    r.integer();  // duration
    r.optional_integer();  // postToAts
    r.boolean();  // autoCancelParent
    r.optional_integer();  // minTradeQty
    r.optional_integer();  // minCompeteSize
    r.optional_number();  // competeAgainstBestOffset
    r.optional_number();  // midOffsetAtWhole
    r.optional_number();  // midOffsetAtHalf
}

}  // namespace

// Looks at the first field only, so a caller can pick the right decode function before the rest of
// the message is read.
Result<int> decode_message_id(Fields fields) {
    if (fields.empty()) {
        return fail(CoreError::configuration("empty TWS message"));
    }
    const auto id = parse_integer(fields[0]);
    if (!id) {
        return fail(CoreError::configuration(
            fmt::format("TWS message id is not a number: \"{}\"", fields[0])));
    }
    return static_cast<int>(*id);
}

// The handshake reply has no message id, so reading starts at the very first field, without the
// skip the other decoders begin with.
Result<ServerReply> decode_server_reply(Fields fields) {
    FieldReader r(fields, "handshake reply");
    ServerReply reply;
    reply.server_version = r.integer();
    reply.connection_time = decode_text(r.text());
    return finish(r, std::move(reply));
}

Result<std::vector<std::string>> decode_managed_accounts(Fields fields) {
    FieldReader r(fields, "managedAccounts");
    // Two fields are skipped where a message carries a version after its id. Decoders that skip
    // one field, such as the openOrder one, handle messages without that version.
    r.skip(2);
    const std::string accounts = r.text();
    return finish(r, split_list(accounts, ','));
}

Result<int> decode_next_valid_id(Fields fields) {
    FieldReader r(fields, "nextValidId");
    r.skip(2);
    const int id = r.integer();
    return finish(r, id);
}

// A position without a value becomes 0; a negative one, such as -500, is a short holding and is
// kept as it is.
Result<Position> decode_position(Fields fields) {
    FieldReader r(fields, "position");
    r.skip(2);
    Position p;
    p.account = r.text();
    read_contract(r, p.contract);
    p.position = r.decimal().value_or(0.0);
    p.avg_cost = r.number();
    return finish(r, std::move(p));
}

// The helpers advance the same reader, so their order is the field order of the message. The
// server version must be the one negotiated for the connection, or the fields after faPercentage
// are misread.
Result<OpenOrder> decode_open_order(Fields fields, int server_version) {
    FieldReader r(fields, "openOrder");
    r.skip();
    OpenOrder o;
    read_open_order_contract(r, o);
    read_open_order_head(r, o, server_version);
    read_open_order_middle(r);
    read_open_order_state(r, o);
    read_open_order_tail(r, o);
    return finish(r, std::move(o));
}

Result<OrderStatus> decode_order_status(Fields fields) {
    FieldReader r(fields, "orderStatus");
    r.skip();
    OrderStatus s;
    s.order_id = r.integer();
    s.status = r.text();
    s.filled = r.decimal().value_or(0.0);
    s.remaining = r.decimal().value_or(0.0);
    s.avg_fill_price = r.number();
    s.perm_id = r.long_integer();
    s.parent_id = r.integer();
    s.last_fill_price = r.number();
    s.client_id = r.integer();
    s.why_held = r.text();
    s.mkt_cap_price = r.number();
    return finish(r, std::move(s));
}

// Fills the contract and its details together, as their fields are interleaved on the wire:
// trading_class, for example, comes after market_name.
Result<RequestAnswer<ContractDetails>> decode_contract_details(Fields fields) {
    FieldReader r(fields, "contractDetails");
    r.skip();
    RequestAnswer<ContractDetails> answer;
    answer.request_id = r.integer();
    auto& d = answer.value;
    auto& c = d.contract;
    c.symbol = r.text();
    c.sec_type = r.text();
    // One wire field feeds two members here, the date in the contract and the time in the details.
    read_last_trade_date(r, c, d.last_trade_time);
    c.strike = r.number();
    c.right = r.text();
    c.exchange = r.text();
    c.currency = r.text();
    c.local_symbol = r.text();
    d.market_name = r.text();
    c.trading_class = r.text();
    c.con_id = r.integer();
    d.min_tick = r.number();
    c.multiplier = r.text();
    d.order_types = r.text();
    d.valid_exchanges = r.text();
    d.price_magnifier = r.integer();
    d.under_con_id = r.integer();
    d.long_name = decode_text(r.text());
    c.primary_exchange = r.text();
    d.contract_month = r.text();
    d.industry = r.text();
    d.category = r.text();
    d.subcategory = r.text();
    d.time_zone_id = r.text();
    d.trading_hours = r.text();
    d.liquid_hours = r.text();
    d.ev_rule = r.text();
    d.ev_multiplier = r.optional_number();
    const auto sec_ids = r.count(2);
    for (std::size_t i = 0; i < sec_ids; ++i) {
        // Tag and value are read in two statements because C++ leaves the order of evaluating
        // function arguments open; reading both inside the emplace_back call could swap them.
        auto tag = r.text();
        auto value = r.text();
        d.sec_id_list.emplace_back(std::move(tag), std::move(value));
    }
    d.agg_group = r.integer();
    d.under_symbol = r.text();
    d.under_sec_type = r.text();
    d.market_rule_ids = r.text();
    d.real_expiration_date = r.text();
    d.stock_type = r.text();
    // The sizes stay optional, so a missing one can be told from 0.
    d.min_size = r.decimal();
    d.size_increment = r.decimal();
    d.suggested_size_increment = r.decimal();
    return finish(r, std::move(answer));
}

// Serves more than one message type, hence the general label in its error text.
Result<int> decode_request_end(Fields fields) {
    FieldReader r(fields, "end marker");
    r.skip(2);
    const int id = r.integer();
    return finish(r, id);
}

Result<RequestAnswer<std::vector<ContractDescription>>> decode_symbol_samples(Fields fields) {
    FieldReader r(fields, "symbolSamples");
    r.skip();
    RequestAnswer<std::vector<ContractDescription>> answer;
    answer.request_id = r.integer();
    // Eight is the number of fields in a sample without derivatives, counting its own derivative
    // count.
    const auto count = r.count(8);
    // Ends at the first failed read instead of appending samples built from missing fields;
    // finish() then discards the partial list.
    for (std::size_t i = 0; i < count && !r.failed(); ++i) {
        ContractDescription d;
        d.contract.con_id = r.integer();
        d.contract.symbol = r.text();
        d.contract.sec_type = r.text();
        d.contract.primary_exchange = r.text();
        d.contract.currency = r.text();
        const auto derivatives = r.count(1);
        for (std::size_t k = 0; k < derivatives; ++k) {
            d.derivative_sec_types.push_back(r.text());
        }
        d.description = decode_text(r.text());
        d.issuer_id = r.text();
        answer.value.push_back(std::move(d));
    }
    return finish(r, std::move(answer));
}

Result<RequestAnswer<AccountSummaryValue>> decode_account_summary(Fields fields) {
    FieldReader r(fields, "accountSummary");
    r.skip(2);
    RequestAnswer<AccountSummaryValue> answer;
    answer.request_id = r.integer();
    answer.value.account = r.text();
    answer.value.tag = r.text();
    // Kept as text, so a caller that needs a number has to convert it.
    answer.value.value = r.text();
    answer.value.currency = r.text();
    return finish(r, std::move(answer));
}

// There is no version field, so the request id directly follows the message id. Each amount can be
// absent by itself: a known daily figure may come with no realized one.
Result<RequestAnswer<Pnl>> decode_pnl(Fields fields) {
    FieldReader r(fields, "pnl");
    r.skip();
    RequestAnswer<Pnl> answer;
    answer.request_id = r.integer();
    answer.value.daily = r.optional_number();
    answer.value.unrealized = r.optional_number();
    answer.value.realized = r.optional_number();
    return finish(r, std::move(answer));
}

Result<ErrorMessage> decode_error(Fields fields) {
    FieldReader r(fields, "error");
    r.skip(2);
    ErrorMessage e;
    e.id = r.integer();
    e.code = r.integer();
    e.message = decode_text(r.text());
    // An error without its JSON field is still worth delivering rather than dropping.
    if (r.remaining() > 0) {
        e.advanced_order_reject_json = decode_text(r.text());
    }
    return finish(r, std::move(e));
}

Result<TickPrice> decode_tick_price(Fields fields) {
    FieldReader r(fields, "tickPrice");
    r.skip(2);
    TickPrice t;
    t.request_id = r.integer();
    t.tick_type = r.integer();
    t.price = r.number();
    // Unlike the position quantity, a size without a value is not turned into 0.
    t.size = r.decimal();
    t.attributes = r.integer();
    return finish(r, std::move(t));
}

Result<TickSize> decode_tick_size(Fields fields) {
    FieldReader r(fields, "tickSize");
    r.skip(2);
    TickSize t;
    t.request_id = r.integer();
    t.tick_type = r.integer();
    t.size = r.decimal();
    return finish(r, std::move(t));
}

Result<TickString> decode_tick_string(Fields fields) {
    FieldReader r(fields, "tickString");
    r.skip(2);
    TickString t;
    t.request_id = r.integer();
    t.tick_type = r.integer();
    // The value stays text whatever the tick type, so its meaning has to be worked out from
    // tick_type by the caller.
    t.value = decode_text(r.text());
    return finish(r, std::move(t));
}

Result<MarketDataTypeNote> decode_market_data_type(Fields fields) {
    FieldReader r(fields, "marketDataType");
    r.skip(2);
    MarketDataTypeNote note;
    note.request_id = r.integer();
    note.type = r.integer();
    return finish(r, std::move(note));
}

Result<DepthRow> decode_depth_row(Fields fields) {
    // The id is compared as text before any reader exists, as it selects both the error label and
    // the layout. The empty check comes first because front() on an empty span is undefined.
    const bool level2 = !fields.empty() && fields.front() == "13";
    FieldReader r(fields, level2 ? "updateMktDepthL2" : "updateMktDepth");
    r.skip(2);
    DepthRow row;
    row.request_id = r.integer();
    row.position = r.integer();
    // Only the L2 message has this field, between position and operation.
    if (level2) {
        row.market_maker = decode_text(r.text());
    }
    row.operation = r.integer();
    row.side = r.integer();
    row.price = r.number();
    row.size = r.decimal();
    // These checks let a consumer rely on an operation of 0 to 2, a side of 0 or 1 and a position
    // that is not negative, which makes it usable as a row index.
    if (row.operation < 0 || row.operation > 2) {
        r.reject(fmt::format("unknown depth operation {}", row.operation));
    }
    if (row.side != 0 && row.side != 1) {
        r.reject(fmt::format("unknown depth side {}", row.side));
    }
    if (row.position < 0) {
        r.reject(fmt::format("negative depth position {}", row.position));
    }
    return finish(r, std::move(row));
}

Result<std::optional<TickByTickTrade>> decode_tick_by_tick(Fields fields) {
    FieldReader r(fields, "tickByTick");
    r.skip();
    TickByTickTrade t;
    t.request_id = r.integer();
    const int type = r.integer();
    t.time = r.long_integer();
    // Other tick types succeed with nullopt and leave their remaining fields unread, which
    // finish() accepts. Callers must therefore tell an error from an empty result.
    if (type != 1 && type != 2) {
        return finish(r, std::optional<TickByTickTrade>());
    }
    t.price = r.number();
    t.size = r.decimal();
    t.attributes = r.integer();
    t.exchange = decode_text(r.text());
    t.special_conditions = decode_text(r.text());
    return finish(r, std::optional<TickByTickTrade>(std::move(t)));
}

}  // namespace velquor::tws

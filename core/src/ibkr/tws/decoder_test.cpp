/*
 * Feeds pipe-separated sample messages through fields_of and checks the decoded values. Most tests
 * pair a complete message with one cut short, because a missing field must fail the decode while
 * extra trailing fields must not. The openOrder tests share OpenOrderParts, which holds a recorded
 * message in sections; a test replaces a section to switch a conditional block on or off, then
 * joins them with text(). Several checks also separate "no value" from a real zero.
 */
#include "ibkr/tws/decoder.hpp"

#include <gtest/gtest.h>

#include "ibkr/tws/wire_text.hpp"

namespace velquor::tws {
namespace {

// The largest double, which TWS sends where a number is not set; the decoder must turn it into no
// value.
constexpr const char* kMax = "1.7976931348623157E308";

// An openOrder as real TWS sends it for a plain SMART stock MKT order, in pieces so that the
// conditional blocks can be switched on. Field numbers follow the 177-178 layout.
struct OpenOrderParts {
    // The head is the only piece that does not begin with a separator. Every other non-empty piece
    // starts with "|", so a lone "|" adds one empty field.
    std::string head =  // fields 1-34
        "5|12|265598|AAPL|STK||0|?||SMART|USD|AAPL|NMS|BUY|100|MKT|0.0|0.0|DAY||DU1236109||0||"
        "123|45587459|0|0|0||45587459.0/DU1236109/100|||";
    // Left empty it adds no field at all, as the 178 layout requires.
    std::string fa_profile;  // "|" at 176
    // The 2147483647 is displaySize; the largest 32-bit integer plays the same "not set" role for
    // integers as kMax does for doubles.
    std::string middle =     // fields 35-61
        "||||||0||-1|0||||||2147483647|0|0|0||3|0|0||0|0||0";
    // The type, an empty price, then the eight fields that "None" still brings along.
    std::string delta_neutral = "|None||0||||?|0|0|";  // 62-63 and the 8-field block
    // Seven plain fields followed by three zero counts: legs, leg prices and routing parameters.
    std::string legs = "|0|0||||||0|0|0";             // 64-73
    // Two unset sizes and an empty increment, so the seven further scale fields are absent.
    std::string scale = "|2147483647|2147483647|";    // 74-76
    std::string hedge = "|";                           // 77
    // The last 0 says that no delta-neutral contract follows.
    std::string clearing = "|0||IB|0|0";               // 78-82
    std::string algo = "|";                            // 83
    // Begins with solicited and whatIf, which the decoder reads before the state proper. The five
    // empty fields at the end are the three commissions, the currency and the warning text.
    std::string state = std::string("|0|0|Submitted") + repeat(kMax, 9) + "|||||";  // 84-100
    std::string randomize = "|0|0";                    // 101-102
    std::string conditions = "|0";                     // 103
    std::string tail = std::string("|None") + repeat(kMax, 6) +
                       "|0||||0|1|0|0|0|||0|||||";  // 104-127

    // Writes the separator before each copy, so the result can be appended straight after another
    // piece; repeat(kMax, 9) adds exactly nine fields.
    static std::string repeat(const char* field, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += std::string("|") + field;
        }
        return out;
    }

    // The order of joining is the wire order and must match the order in which the decoder reads.
    std::string text() const {
        return head + fa_profile + middle + delta_neutral + legs + scale + hedge + clearing +
               algo + state + randomize + conditions + tail;
    }
};

TEST(TwsDecoder, OpenOrderAsRealTwsSendsIt) {
    const OpenOrderParts parts;
    const auto fields = fields_of(parts.text());
    // The numbering in OpenOrderParts ends at 127 and counts the delta-neutral block as none, so
    // its eight fields bring the total to 135. Checking this first shows a mistake in the sample
    // before the decoder is blamed.
    ASSERT_EQ(fields.size(), 135u);
    const auto o = decode_open_order(fields, 178);
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->order_id, 12);
    EXPECT_EQ(o->contract.con_id, 265598);
    EXPECT_EQ(o->contract.symbol, "AAPL");
    EXPECT_EQ(o->contract.sec_type, "STK");
    EXPECT_EQ(o->contract.right, "?");
    EXPECT_EQ(o->contract.exchange, "SMART");
    EXPECT_EQ(o->contract.currency, "USD");
    EXPECT_EQ(o->order.action, "BUY");
    EXPECT_EQ(o->order.total_quantity, 100);
    EXPECT_EQ(o->order.order_type, "MKT");
    // A price sent as "0.0" stays a real zero and is not taken for "not set".
    EXPECT_EQ(o->order.lmt_price, 0.0);
    EXPECT_EQ(o->order.tif, "DAY");
    EXPECT_EQ(o->order.account, "DU1236109");
    EXPECT_EQ(o->order.client_id, 123);
    EXPECT_EQ(o->order.perm_id, 45587459);
    EXPECT_EQ(o->state.status, "Submitted");
    // The commission field is empty in this sample, which has to give no value, not 0.
    EXPECT_EQ(o->state.commission, std::nullopt);
}

TEST(TwsDecoder, OpenOrderAt176CarriesFaProfile) {
    OpenOrderParts parts;
    parts.fa_profile = "|";
    // After the nine margin fields come a commission of 1.0, empty minimum and maximum, USD and an
    // empty warning. Distinct values here reveal a shift by a single field.
    parts.state = "|0|0|PreSubmitted" + OpenOrderParts::repeat(kMax, 9) + "|1.0|||USD|";
    const auto fields = fields_of(parts.text());
    ASSERT_EQ(fields.size(), 136u);
    const auto o = decode_open_order(fields, 176);
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->state.status, "PreSubmitted");
    EXPECT_EQ(o->state.commission, 1.0);
    EXPECT_EQ(o->state.commission_currency, "USD");
    // Read with the 178 layout the same message is misaligned and ends too early.
    const auto wrong = decode_open_order(fields, 178);
    // Either outcome is accepted: the shifted decode may fail outright, or succeed with some other
    // text as its status.
    EXPECT_TRUE(!wrong || wrong->state.status != "PreSubmitted");
}

// Every conditional block must consume exactly its fields: the message decodes, and the same
// message one field shorter does not.
TEST(TwsDecoder, OpenOrderConditionalBlocksConsumeExactlyTheirFields) {
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* name;
        void (*apply)(OpenOrderParts&);
    };
    const Case cases[] = {
        {"as recorded", [](OpenOrderParts&) {}},
        {"no delta-neutral type", [](OpenOrderParts& p) { p.delta_neutral = "||"; }},
        {"combo legs and params",
         [](OpenOrderParts& p) {
             // One leg of eight fields from "1|1|BUY" to the empty field and -1, then one leg
             // price of 1.5, then one routing pair.
             p.legs = "|0|0||||||1|1|1|BUY|SMART|0|0||-1|1|1.5|1|tag|value";
         }},
        {"scale block", [](OpenOrderParts& p) { p.scale = "|100|50|0.05|0.01|5|0.1|0|100|0|1"; }},
        {"hedge", [](OpenOrderParts& p) { p.hedge = "|D|0.5"; }},
        {"delta-neutral contract",
         [](OpenOrderParts& p) { p.clearing = "|0||IB|0|1|1234|0.5|99"; }},
        {"algo with params",
         [](OpenOrderParts& p) { p.algo = "|Vwap|2|maxPctVol|0.1|noTakeLiq|1"; }},
        {"algo without params", [](OpenOrderParts& p) { p.algo = "|Adaptive|0"; }},
        {"conditions",
         [](OpenOrderParts& p) {
             // Six conditions, one of each known type. After the count, type 1 takes seven fields
             // with its type and conjunction, types 3 and 4 take four, type 5 takes five, and
             // types 6 and 7 take six. The final "1|0" are the two flags that only a non-empty
             // list has.
             p.conditions = "|6|1|a|1|150|265598|SMART|0|3|o|1|20250101 09:30:00|4|a|0|10"
                            "|5|a|STK|SMART|AAPL|6|a|1|1000|265598|SMART|7|o|0|5|265598|SMART|1|0";
         }},
        {"PEG BENCH",
         [](OpenOrderParts& p) {
             // Searching with the separators matches the whole field, and 5 is the length of
             // "|MKT|". The order type sits in the head, but the five fields it adds come after
             // the two randomize flags.
             p.head.replace(p.head.find("|MKT|"), 5, "|PEG BENCH|");
             p.randomize = "|0|0|1234|0|0.5|0.1|SMART";
         }},
    };
    for (const auto& c : cases) {
        OpenOrderParts parts;
        c.apply(parts);
        const auto fields = fields_of(parts.text());
        const auto full = decode_open_order(fields, 178);
        ASSERT_TRUE(full) << c.name << ": " << full.error().message;
        // A wrong field count in a block ahead of the state shows up here as a shifted status.
        EXPECT_EQ(full->state.status, "Submitted") << c.name;
        // A block that consumes one field too few would still decode the full message, as
        // leftovers are ignored. It would then accept this shorter one too, which is how the error
        // is caught. For conditions and PEG BENCH, which come after the state, the status check
        // cannot help.
        const std::vector<std::string> shorter(fields.begin(), fields.end() - 1);
        EXPECT_FALSE(decode_open_order(shorter, 178)) << c.name;
    }
}

TEST(TwsDecoder, OpenOrderToleratesTrailingFieldsAndRejectsTruncation) {
    const OpenOrderParts parts;
    // Three more empty fields, as a newer server might append.
    const auto longer = fields_of(parts.text() + "|||");
    const auto o = decode_open_order(longer, 178);
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->state.status, "Submitted");

    const auto fields = fields_of(parts.text());
    // With the eight-field delta-neutral block included, 90 fields end right after the
    // delta-neutral contract flag, so the read of algoStrategy is the first to find nothing.
    const std::vector<std::string> truncated(fields.begin(), fields.begin() + 90);
    const auto bad = decode_open_order(truncated, 178);
    ASSERT_FALSE(bad);
    // The reader's label must reach the error text, so that a log shows which message was
    // malformed.
    EXPECT_NE(bad.error().message.find("openOrder"), std::string::npos);
}

TEST(TwsDecoder, OrderStatus) {
    const auto s = decode_order_status(
        fields_of("3|12|Filled|100|0|149.23|45587459|0|149.23|123||0"));
    ASSERT_TRUE(s) << s.error().message;
    // Values are listed in member order. The empty eleventh field becomes an empty why_held, not a
    // failure.
    const OrderStatus want{12, "Filled", 100, 0, 149.23, 45587459, 0, 149.23, 123, "", 0};
    EXPECT_EQ(*s, want);
    // Stops after the client id, without whyHeld and mktCapPrice.
    EXPECT_FALSE(decode_order_status(fields_of("3|12|Filled|100|0|149.23|45587459|0|149.23|123")));
}

TEST(TwsDecoder, Position) {
    const auto p = decode_position(
        fields_of("61|3|DU1234567|76792991|TSLA|STK||0.0|||NASDAQ|USD|TSLA|NMS|-500|196.77"));
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->account, "DU1234567");
    EXPECT_EQ(p->contract.con_id, 76792991);
    EXPECT_EQ(p->contract.symbol, "TSLA");
    EXPECT_EQ(p->contract.exchange, "NASDAQ");
    EXPECT_EQ(p->contract.trading_class, "NMS");
    EXPECT_EQ(p->position, -500);
    EXPECT_EQ(p->avg_cost, 196.77);
    // Ends with the position of 5; the average cost is missing.
    EXPECT_FALSE(decode_position(fields_of("61|3|DU1|1|X|STK||0.0|||NASDAQ|USD|X|NMS|5")));
}

TEST(TwsDecoder, ContractDetailsWithOneSecIdPair) {
    const auto fields = fields_of(
        "10|1900000001|AAPL|STK||0||SMART|USD|AAPL|NMS|NMS|265598|0.01||ACTIVETIM,AD,LMT,MKT|"
        "SMART,AMEX,NASDAQ|1|0|APPLE INC|NASDAQ||Technology|Computers|Computers|US/Eastern|"
        "20250324:0400-20250324:2000;20250325:CLOSED|20250324:0930-20250324:1600|||1|ISIN|"
        "US0378331005|1|||26,26,26||COMMON|0.0001|0.0001|100");
    // Forty fixed fields plus two for the single ISIN pair. A second pair would make it 44.
    ASSERT_EQ(fields.size(), 42u);
    const auto d = decode_contract_details(fields);
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(d->request_id, 1900000001);
    const auto& v = d->value;
    EXPECT_EQ(v.contract.symbol, "AAPL");
    EXPECT_EQ(v.contract.con_id, 265598);
    EXPECT_EQ(v.contract.primary_exchange, "NASDAQ");
    EXPECT_EQ(v.contract.currency, "USD");
    EXPECT_EQ(v.market_name, "NMS");
    EXPECT_EQ(v.min_tick, 0.01);
    EXPECT_EQ(v.long_name, "APPLE INC");
    EXPECT_EQ(v.time_zone_id, "US/Eastern");
    EXPECT_EQ(split_list(v.trading_hours, ';'),
              (std::vector<std::string>{"20250324:0400-20250324:2000", "20250325:CLOSED"}));
    // The field is present but empty, which counts as no value and not as a truncated message.
    EXPECT_EQ(v.ev_multiplier, std::nullopt);
    ASSERT_EQ(v.sec_id_list.size(), 1u);
    EXPECT_EQ(v.sec_id_list[0].first, "ISIN");
    EXPECT_EQ(v.sec_id_list[0].second, "US0378331005");
    EXPECT_EQ(v.agg_group, 1);
    EXPECT_EQ(v.market_rule_ids, "26,26,26");
    EXPECT_EQ(v.stock_type, "COMMON");
    EXPECT_EQ(v.min_size, 0.0001);
    EXPECT_EQ(v.suggested_size_increment, 100);

    // Drops only suggested_size_increment, the last field, so the reads must have reached the very
    // end.
    const std::vector<std::string> shorter(fields.begin(), fields.end() - 1);
    EXPECT_FALSE(decode_contract_details(shorter));
}

TEST(TwsDecoder, ContractDetailsSplitsLastTradeTimeAndUnescapesLongName) {
    const auto fields = fields_of(
        "10|5|ES|FUT|20250620 09:30 US/Central|0||CME|USD|ESM5|ES|ES|1|0.25|50|LMT|CME|1|0|"
        "E-mini S\\u0026P 500|CME|202506|||||||||0|2|ES|IND|||FUT|1|1|1");
    const auto d = decode_contract_details(fields);
    ASSERT_TRUE(d) << d.error().message;
    // The single wire field "20250620 09:30 US/Central" is cut at its first space; the time runs
    // up to the second one and the zone is dropped.
    EXPECT_EQ(d->value.contract.last_trade_date_or_contract_month, "20250620");
    EXPECT_EQ(d->value.last_trade_time, "09:30");
    EXPECT_EQ(d->value.long_name, "E-mini S&P 500");
    EXPECT_EQ(d->value.contract.multiplier, "50");
    EXPECT_TRUE(d->value.sec_id_list.empty());
}

TEST(TwsDecoder, SymbolSamplesWithAndWithoutDerivatives) {
    // The samples vary in length: five derivatives, then a bond with mostly empty fields, then
    // none. The later two decode correctly only if the first consumed precisely its own
    // derivatives.
    const auto s = decode_symbol_samples(fields_of(
        "79|1900000002|3|76792991|TSLA|STK|NASDAQ|USD|5|CFD|OPT|IOPT|WAR|BAG|TESLA INC||"
        "-1||BOND||USD|0|||"
        "265598|AAPL|STK|NASDAQ|USD|0|APPLE INC|"));
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->request_id, 1900000002);
    ASSERT_EQ(s->value.size(), 3u);
    EXPECT_EQ(s->value[0].contract.symbol, "TSLA");
    EXPECT_EQ(s->value[0].contract.primary_exchange, "NASDAQ");
    EXPECT_EQ(s->value[0].derivative_sec_types,
              (std::vector<std::string>{"CFD", "OPT", "IOPT", "WAR", "BAG"}));
    EXPECT_EQ(s->value[0].description, "TESLA INC");
    // An id of -1 is passed on as it came, not treated as an error.
    EXPECT_EQ(s->value[1].contract.con_id, -1);
    EXPECT_EQ(s->value[1].contract.sec_type, "BOND");
    EXPECT_TRUE(s->value[2].derivative_sec_types.empty());
    EXPECT_EQ(s->value[2].contract.con_id, 265598);

    // A count of 0 is a valid answer with an empty list.
    const auto none = decode_symbol_samples(fields_of("79|9|0"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->value.empty());
    // Announces two samples but carries one.
    EXPECT_FALSE(decode_symbol_samples(fields_of("79|9|2|1|A|STK|X|USD|0|a|")));
}

TEST(TwsDecoder, ErrorWithAndWithoutRejectJson) {
    struct Case {
        const char* fields;
        ErrorMessage want;
    };
    // The third case has no JSON field at all and still decodes, with an empty string. In the last
    // one the expected text is two adjacent literals because a hex escape takes in every hex digit
    // after it, and the "f" of "finition" would be read as part of \xa9.
    const Case cases[] = {
        {"4|2|-1|2104|Market data farm connection is OK:usfarm|",
         {-1, 2104, "Market data farm connection is OK:usfarm", ""}},
        {"4|2|7|201|Order rejected - reason:YOUR ORDER IS NOT ACCEPTED|{\"rejectReason\":\"x\"}",
         {7, 201, "Order rejected - reason:YOUR ORDER IS NOT ACCEPTED",
          "{\"rejectReason\":\"x\"}"}},
        {"4|2|7|202|Order Canceled - reason:", {7, 202, "Order Canceled - reason:", ""}},
        {"4|2|1900000003|200|Aucune d\\u00e9finition|",
         {1900000003, 200, "Aucune d\xc3\xa9" "finition", ""}},
    };
    for (const auto& c : cases) {
        const auto e = decode_error(fields_of(c.fields));
        ASSERT_TRUE(e) << c.fields;
        EXPECT_EQ(*e, c.want) << c.fields;
    }
    // Here the code and the message are missing, and these are required.
    EXPECT_FALSE(decode_error(fields_of("4|2|7")));
}

TEST(TwsDecoder, SmallMessages) {
    // The list ends in a comma, which must not produce an empty third account.
    const auto accounts = decode_managed_accounts(fields_of("15|1|DU1234567,U7654321,"));
    ASSERT_TRUE(accounts);
    EXPECT_EQ(*accounts, (std::vector<std::string>{"DU1234567", "U7654321"}));

    EXPECT_EQ(decode_next_valid_id(fields_of("9|1|17")), 17);
    EXPECT_EQ(decode_request_end(fields_of("52|1|1900000004")), 1900000004);
    // The id and version are there, but the request id is not.
    EXPECT_FALSE(decode_request_end(fields_of("64|1")));

    const auto row = decode_account_summary(
        fields_of("63|1|1900000005|DU1234567|NetLiquidation|100000.00|USD"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->request_id, 1900000005);
    EXPECT_EQ(row->value,
              (AccountSummaryValue{"DU1234567", "NetLiquidation", "100000.00", "USD"}));

    // The first field is the server version itself, as this reply has no message id.
    const auto reply = decode_server_reply(fields_of("178|20250101 12:00:00 EST"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->server_version, 178);
    EXPECT_EQ(reply->connection_time, "20250101 12:00:00 EST");

    EXPECT_EQ(decode_message_id(fields_of("94|1")), 94);
    EXPECT_FALSE(decode_message_id(fields_of("x|1")));
}

TEST(TwsDecoder, PnlMapsSentinelsToNoValue) {
    struct Case {
        const char* fields;
        Pnl want;
    };
    // No value arrives in three forms: the largest double with "E308", the same with "e+308", and
    // an empty field. A plain 0 must stay 0.0.
    const Case cases[] = {
        {"94|1900000006|12.5|-3.25|7.0", {12.5, -3.25, 7.0}},
        {"94|1900000006|12.5|1.7976931348623157E308|1.7976931348623157E308",
         {12.5, std::nullopt, std::nullopt}},
        {"94|1900000006|0|1.7976931348623157e+308|", {0.0, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto pnl = decode_pnl(fields_of(c.fields));
        ASSERT_TRUE(pnl) << c.fields;
        EXPECT_EQ(pnl->request_id, 1900000006);
        EXPECT_EQ(pnl->value, c.want) << c.fields;
    }
}

}  // namespace
}  // namespace velquor::tws

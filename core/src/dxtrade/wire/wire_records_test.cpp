// Reading the stream's wire records: object and array forms, unknown keys, duplicate keys,
// wrong types and integers that are not integers.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "dxtrade/wire/account_wire.hpp"
#include "dxtrade/wire/envelope.hpp"
#include "dxtrade/wire/ladder_wire.hpp"
#include "dxtrade/wire/market_wire.hpp"
#include "dxtrade/wire/settings_wire.hpp"
#include "dxtrade/wire/short_locate_wire.hpp"
#include "dxtrade/wire/time_and_sale_wire.hpp"
#include "model/record_reader.hpp"

namespace velquor::dxtrade {
namespace {

// An order with only its id set, which is what a record whose other values are null or absent must
// equal.
ShortLocateOrderWire locate_order(std::int64_t order_id) {
    ShortLocateOrderWire order;
    order.order_id = order_id;
    return order;
}

// The id is held as JSON, so the same helper serves ids given as text and as numbers.
DxTradeAccount account_with_id(Json id) {
    DxTradeAccount account;
    account.id = std::move(id);
    return account;
}

// The object form (with a key the record does not know) and the array form must both read as
// `expected`.
template <class T>
void expect_both_forms(const T& expected, std::string_view object_text,
                       std::string_view array_text) {
    // The unknown key goes in first by dropping the opening brace of `object_text` and putting a
    // new start before the rest. The text must therefore begin with "{" and hold at least one
    // field, since the inserted part ends in a comma. Its value is nested, so the reader has to
    // skip a whole structure and not just one scalar.
    std::string with_unknown_key = "{\"unknownKey\":[1,{\"x\":null}],";
    with_unknown_key += object_text.substr(1);
    for (std::string_view text : {std::string_view(with_unknown_key), array_text}) {
        const JsonResult<T> read = read_record<T>(text);
        // Stops the helper at the first form that fails to read, because `*read` below needs a
        // value.
        ASSERT_TRUE(read.has_value()) << text << ": " << read.error().message;
        EXPECT_EQ(*read, expected) << text;
    }
}

TEST(WireRecords, ReadFromObjectsAndFromArraysInFieldOrder) {
    // The object lists its keys in the reverse of the array order, so it passes only if keys are
    // matched by name. A mark price written as the integer 2 must read as the double 2.0.
    expect_both_forms(QuoteWire{"AAPL", 1.5, 2.5, 2.0, 7},
                      R"({"date":7,"markPrice":2,"ask":2.5,"bid":1.5,"symbol":"AAPL"})",
                      R"(["AAPL",1.5,2.5,2,7])");
    // The numbers differ from field to field, here and in the records below, so two swapped fields
    // would show up as a mismatch. The direction keeps its sign.
    expect_both_forms(TradeWire{"AAPL", 3.5, 100, 10, 9, -1},
                      R"({"symbol":"AAPL","last":3.5,"volume":100,"quantity":10,"time":9,)"
                      R"("lastDirection":-1})",
                      R"(["AAPL",3.5,100,10,9,-1])");
    expect_both_forms(SummaryWire{"AAPL", 1, 2, 3, 4, 5, 6, 7},
                      R"({"symbol":"AAPL","dayHigh":1,"dayLow":2,"dayOpen":3,)"
                      R"("dayClosePrice":4,"prevDayClose":5,"openInterest":6,"quantity":7})",
                      R"(["AAPL",1,2,3,4,5,6,7])");
    // A record with one field still needs its own array, so the list of codes is wrapped twice.
    expect_both_forms(ShortLocateDestinationsBody{{"A", "B"}}, R"({"destinationCodes":["A","B"]})",
                      R"([["A","B"]])");
    expect_both_forms(
        ShortLocateOrderWire{1, "a", "b", "c", "d", "e", "f", 2, 3, 4, 5, 6, 7.5, 8.5, 9.5},
        R"({"orderId":1,"accountId":"a","accountCode":"b","state":"c",)"
        R"("symbol":"d","provider":"e","rejectReason":"f","createdTime":2,)"
        R"("requestedQuantity":3,"offerQuantity":4,"filledQuantity":5,)"
        R"("expiresIn":6,"offerPrice":7.5,"fillPrice":8.5,"totalPrice":9.5})",
        R"([1,"a","b","c","d","e","f",2,3,4,5,6,7.5,8.5,9.5])");
    // Null counts as absent for an optional field. The object form may leave such fields out, but
    // the array form has to fill all 15 places: the id and 14 nulls.
    expect_both_forms(locate_order(12), R"({"orderId":12,"state":null})",
                      R"([12,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
                      R"(null])");
    // The fractions 0.5, 0.25 and 0.125 are exact in binary, so comparing with `==` is reliable.
    expect_both_forms(
        ShortLocateUpdateBody{"i", "r", "s", "d", "st", "e", "m", 1, 2, 3, 4, 5, 0.5, 0.25, 0.125},
        R"({"id":"i","requestId":"r","symbol":"s","destination":"d",)"
        R"("status":"st","expiresAt":"e","message":"m","requestedQuantity":1,)"
        R"("quantity":2,"availableQuantity":3,"expirationTime":4,)"
        R"("createdTime":5,"rate":0.5,"ratePerShare":0.25,"totalCost":0.125})",
        R"(["i","r","s","d","st","e","m",1,2,3,4,5,0.5,0.25,0.125])");
    // Records inside records may use the array form as well, down to the market makers of a level.
    // The ask level omits its size and makers in the object and gives them as null in the array;
    // both must read as no size and an empty list.
    expect_both_forms(LadderBookWire{{"AAPL", "ORDER"},
                                     {LadderLevelWire{1.5, 2, {{"NSDQ", 1}}}},
                                     {LadderLevelWire{1.6, std::nullopt, {}}}},
                      R"({"orderBookSymbol":{"symbol":"AAPL","modelFilter":"ORDER"},)"
                      R"("bids":[{"price":1.5,"size":2,"marketMakerTOs":[)"
                      R"({"exchangeCode":"NSDQ","size":1}]}],"asks":[{"price":1.6}]})",
                      R"([["AAPL","ORDER"],[[1.5,2,[["NSDQ",1]]]],[[1.6,null,null]]])");
    expect_both_forms(TimeAndSaleSymbolWire{"AAPL", {{1, "ARCA", 2.5, 3, "T"}}},
                      R"({"symbol":"AAPL","list":[{"time":1,"exchangeCode":"ARCA",)"
                      R"("price":2.5,"size":3,"type":"T"}]})",
                      R"(["AAPL",[[1,"ARCA",2.5,3,"T"]]])");
    // Only the record itself has an array form: the route map inside it stays a JSON object,
    // nested two levels deep.
    expect_both_forms(DefaultRoutesBody{{{"A", {{"STOCK", "R"}}}}},
                      R"({"defaultRoutes":{"A":{"STOCK":"R"}}})", R"([{"A":{"STOCK":"R"}}])");
    // A setting's value is kept as JSON whatever its shape, here an array.
    expect_both_forms(UserSettingsBody{{{"k", Json::array({1, 2})}}}, R"({"settings":{"k":[1,2]}})",
                      R"([{"k":[1,2]}])");
    // The current account fills every field while the available one has only an id, so the array
    // form needs five nulls after "x". The ids 5 and "x" must keep their JSON kinds.
    expect_both_forms(
        AccountsBody{
            DxTradeAccount{Json(5), "C", true, "CASH", std::vector<std::string>{"STOCK"}, "USD"},
            {account_with_id(Json("x"))}},
        R"({"currentAccount":{"id":5,"accountCode":"C","paperMoney":true,"cashType":"CASH",)"
        R"("tradeAssetTypes":["STOCK"],"currency":"USD"},"availableAccounts":[{"id":"x"}]})",
        R"([[5,"C",true,"CASH",["STOCK"],"USD"],[["x",null,null,null,null,null]]])");
    // Only the equity is set, so the comparison also checks that the other metrics keep their
    // initial values. The metrics stay an object inside the array form.
    AccountMetrics metrics;
    metrics.equity = 3;
    expect_both_forms(AccountMetricsBody{metrics}, R"({"allMetrics":{"equity":3}})",
                      R"([{"equity":3}])");
}

// A read that succeeds returns a marker text instead of touching the missing error, so a case that
// should have been rejected fails with a readable difference.
template <class T>
std::string read_error(std::string_view text) {
    const JsonResult<T> read = read_record<T>(text);
    return read ? "(read without error)" : read.error().message;
}

struct RejectCase {
    std::string name;
    // Points to the `read_error` instance for one record type, which lets a single table hold
    // cases for different types.
    std::string (*read)(std::string_view);
    std::string text;
    std::string error;
};

// Whole messages are compared, so their wording counts as well as the rejection. An error inside a
// field carries the path to it: "destinationCodes: [0]: " names the first list element, and
// "defaultRoutes: A: " names a map key.
TEST(WireRecords, RejectWrongTypesNonIntegersDuplicatesAndMissingRequiredFields) {
    // An integer field goes by how the number is written, not by its value: 2E2 and 0.0 are whole
    // numbers but are rejected as floating point. A duplicate key is an error even inside the
    // unknown key "extra", whose value is otherwise ignored. A null for the required
    // `orderBookSymbol` is reported as a missing field. An array must have the exact length, so
    // four values for the five fields of `QuoteWire` are refused.
    const RejectCase cases[] = {
        {"QuoteDateFraction", read_error<QuoteWire>, R"({"date":1.5})",
         "date: invalid type: floating point `1.5`, expected i64"},
        {"QuoteDateExponent", read_error<QuoteWire>, R"({"date":2E2})",
         "date: invalid type: floating point `200.0`, expected i64"},
        {"QuoteBidText", read_error<QuoteWire>, R"({"bid":"1"})",
         R"(bid: invalid type: string "1", expected f64)"},
        {"QuoteDuplicateSymbol", read_error<QuoteWire>, R"({"symbol":"A","symbol":"B"})",
         "duplicate field `symbol`"},
        {"QuoteArrayTooShort", read_error<QuoteWire>, R"(["AAPL",1,2,3])",
         "invalid length 4, expected struct QuoteWire with 5 elements"},
        {"TradeTimeFraction", read_error<TradeWire>, R"({"time":0.0})",
         "time: invalid type: floating point `0.0`, expected i64"},
        {"SummaryQuantityFraction", read_error<SummaryWire>, R"(["A",1,2,3,4,5,6,7.5])",
         "quantity: invalid type: floating point `7.5`, expected i64"},
        {"LocateOrderWithoutOrderId", read_error<ShortLocateOrderWire>, R"({"state":"X"})",
         "missing field `orderId`"},
        {"LocateOrderIdFraction", read_error<ShortLocateOrderWire>, R"({"orderId":1.5})",
         "orderId: invalid type: floating point `1.5`, expected i64"},
        {"LocateOrderStateNumber", read_error<ShortLocateOrderWire>, R"({"orderId":1,"state":2})",
         "state: invalid type: integer `2`, expected a string"},
        {"LocateUpdateDuplicateDeep", read_error<ShortLocateUpdateBody>,
         R"({"id":"a","extra":{"k":1,"k":2}})", "duplicate field `k`"},
        {"DestinationsNotText", read_error<ShortLocateDestinationsBody>,
         R"({"destinationCodes":[1]})",
         "destinationCodes: [0]: invalid type: integer `1`, expected a string"},
        {"RoutesMissing", read_error<DefaultRoutesBody>, R"({})", "missing field `defaultRoutes`"},
        {"RoutesNotNested", read_error<DefaultRoutesBody>, R"({"defaultRoutes":{"A":"R"}})",
         R"(defaultRoutes: A: invalid type: string "R", expected a map)"},
        {"SettingsNotAMap", read_error<UserSettingsBody>, R"({"settings":[]})",
         "settings: invalid type: sequence, expected a map"},
        {"LadderLevelMakersNotAList", read_error<LadderLevelWire>, R"({"marketMakerTOs":{}})",
         "marketMakerTOs: invalid type: map, expected a sequence"},
        {"LadderWithoutSymbolRecord", read_error<LadderBookWire>, R"({"orderBookSymbol":null})",
         "missing field `orderBookSymbol`"},
        {"PrintTimeFraction", read_error<TimeAndSaleEntryWire>, R"({"time":1.25})",
         "time: invalid type: floating point `1.25`, expected i64"},
        {"AccountPaperMoneyText", read_error<DxTradeAccount>, R"({"id":1,"paperMoney":"yes"})",
         R"(paperMoney: invalid type: string "yes", expected a boolean)"},
        {"AccountsNotAStruct", read_error<AccountsBody>, R"("x")",
         R"(invalid type: string "x", expected struct AccountsBody)"},
    };
    for (const RejectCase& c : cases) {
        EXPECT_EQ(c.read(c.text), c.error) << c.name;
    }
}

struct EnvelopeCase {
    std::string name;
    std::string text;
    // Holds either the envelope or the error the read must give, so accepted and rejected texts
    // share one table.
    JsonResult<WsEnvelope> expected;
};

TEST(WsEnvelopeRead, ObjectOrThreeValueArrayWithTypeRequired) {
    const Json body = Json::parse(R"([{"symbol":"AAPL"}])");
    // The account id and body stay JSON, so "A" and 7 are both accepted and kept as given, and
    // both are null when absent. The object form may leave them out, but the array form needs all
    // three values: ["QUOTE",null] is refused for its length although the type is there. The extra
    // key "x" is ignored.
    const EnvelopeCase cases[] = {
        {"Object", R"({"type":"QUOTE","accountId":"A","body":[{"symbol":"AAPL"}],"x":1})",
         WsEnvelope{"QUOTE", Json("A"), body}},
        {"Array", R"(["QUOTE",7,[{"symbol":"AAPL"}]])", WsEnvelope{"QUOTE", Json(7), body}},
        {"OnlyType", R"({"type":"QUOTE"})", WsEnvelope{"QUOTE", Json(), Json()}},
        {"MissingType", R"({"body":1})", std::unexpected(JsonError{"missing field `type`"})},
        {"TypeNotText", R"({"type":1})",
         std::unexpected(JsonError{"type: invalid type: integer `1`, expected a string"})},
        {"ArrayOfTwo", R"(["QUOTE",null])",
         std::unexpected(
             JsonError{"invalid length 2, expected struct WsEnvelope with 3 elements"})},
        {"NotAnEnvelope", "5",
         std::unexpected(JsonError{"invalid type: integer `5`, expected struct WsEnvelope"})},
    };
    for (const EnvelopeCase& c : cases) {
        const JsonResult<WsEnvelope> read = read_envelope(Json::parse(c.text));
        // Once both sides agree on success or failure, each branch below can take the value or the
        // error from both of them.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(*read, *c.expected) << c.name;
        } else {
            EXPECT_EQ(read.error().message, c.expected.error().message) << c.name;
        }
    }
}

}  // namespace
}  // namespace velquor::dxtrade

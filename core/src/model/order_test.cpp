/*
 * Pins down the JSON and debug forms of `Order`: what is read, what is written back and which
 * inputs are refused with which text. Tests of accepted objects go through `read_order`, then
 * compare fields or the text from `write_order_json`. Refused inputs run as one parameterised test
 * over a table of cases, and the last tests cover the array form and `debug_string`.
 */
#include "model/order.hpp"

#include <gtest/gtest.h>

#include "model/debug_format.hpp"
#include "model/record_reader.hpp"

namespace velquor {
namespace {

// Uses a non-fatal check and falls back to an empty order, so a failed read is reported here and
// the calling test still runs on to its own checks.
Order read_order(std::string_view text) {
    auto order = read_record<Order>(text);
    EXPECT_TRUE(order.has_value()) << (order ? "" : order.error().message);
    return order.value_or(Order{});
}

TEST(OrderJson, OnlyOrderIdWritesTwentyFourKeysInOrderWithNulls) {
    const Order order = read_order(R"({"orderId":"123"})");
    EXPECT_EQ(order.order_id, "123");
    Order expected;
    expected.order_id = "123";
    EXPECT_EQ(order, expected);  // the other 27 fields absent

    EXPECT_EQ(write_order_json(order),
              R"({"account":null,"orderId":"123","orderCode":null,"version":null,)"
              R"("clientOrderId":null,"actionCode":null,"legCount":null,"type":null,)"
              R"("instrument":null,"status":null,"finalStatus":null,"side":null,"tif":null,)"
              R"("legs":null,"issueTime":null,"transactionTime":null,"orderChainId":null,)"
              R"("quantity":null,"limitPrice":null,"averagePrice":null,"filledQuantity":null,)"
              R"("remainingQuantity":null,"rejectReason":null,"timeInForce":null})");
}

// The input gives a value to each of the order's written keys, so a field lost by either the
// reader or the writer shows up in the final comparison.
TEST(OrderJson, FullOrderRoundTripsThroughItsWrittenForm) {
    const Order order = read_order(R"({
        "account": "ACC-1", "orderId": "9", "orderCode": "OC9", "version": 3,
        "clientOrderId": "c\"q", "actionCode": "NEW", "legCount": 1, "type": "LIMIT",
        "instrument": "AAPL", "status": "WORKING", "finalStatus": false, "side": "BUY",
        "tif": "DAY", "legs": [{"instrument": "AAPL", "positionEffect": "OPENING",
        "price": 187.25, "legRatio": 1, "quantity": 100, "filledQuantity": 0,
        "remainingQuantity": 100, "averagePrice": null}],
        "issueTime": "1700000000000", "transactionTime": "1700000000500",
        "orderChainId": "chain-9", "quantity": 100, "limitPrice": 187.25,
        "averagePrice": 0.1, "filledQuantity": 0, "remainingQuantity": 100,
        "rejectReason": "line\nbreak", "timeInForce": "GTC"})");

    const std::string written = write_order_json(order);
    EXPECT_NE(written.find(R"("version":3,)"), std::string::npos);
    // The input says 100, but the field is a double, so it is written as 100.0; `version` above is
    // an integer and stays 3.
    EXPECT_NE(written.find(R"("quantity":100.0,"limitPrice":187.25,"averagePrice":0.1,)"),
              std::string::npos);
    EXPECT_NE(written.find(R"("finalStatus":false,)"), std::string::npos);
    EXPECT_NE(written.find(R"("clientOrderId":"c\"q")"), std::string::npos);
    EXPECT_NE(written.find(R"("rejectReason":"line\nbreak")"), std::string::npos);
    EXPECT_NE(written.find(R"("legs":[{"instrument":"AAPL","positionEffect":"OPENING",)"
                           R"("price":187.25,"legRatio":1.0,"quantity":100.0,)"
                           R"("filledQuantity":0.0,"remainingQuantity":100.0,)"
                           R"("averagePrice":null}])"),
              std::string::npos);
    // Equality holds only because the input sets none of the read-only fields; a `createdTime`
    // would be lost in writing and make the two orders differ.
    EXPECT_EQ(read_order(written), order);
}

TEST(OrderJson, ReadOnlyFieldsAreKeptButNeverWritten) {
    const Order order = read_order(
        R"({"orderId":"1","createdTime":1700000000000,"modifiedTime":5,"lastFillTime":6,)"
        R"("instruments":{"MSFT":{},"AAPL":{}}})");
    EXPECT_EQ(order.created_time, 1700000000000);
    EXPECT_EQ(order.modified_time, 5);
    EXPECT_EQ(order.last_fill_time, 6);
    // Fatal, since the next line dereferences the optional.
    ASSERT_TRUE(order.instruments.has_value());
    EXPECT_TRUE(order.instruments->contains("AAPL"));

    const std::string written = write_order_json(order);
    // The written key `instrument` does not contain `instruments`, so searching for the bare name
    // cannot match it by accident.
    for (const char* key : {"createdTime", "modifiedTime", "lastFillTime", "instruments"}) {
        EXPECT_EQ(written.find(key), std::string::npos) << key;
    }
}

// Null must stay apart from false, or an order whose state is not reported would read as not
// final.
TEST(OrderJson, NullFinalStatusIsAbsentNotFalse) {
    EXPECT_EQ(read_order(R"({"finalStatus":null})").final_status, std::nullopt);
    EXPECT_EQ(read_order(R"({"finalStatus":false})").final_status, false);
    EXPECT_EQ(read_order(R"({"finalStatus":true})").final_status, true);
}

TEST(OrderJson, IntegerQuantityReadsAsFloat) {
    const Order order = read_order(R"({"quantity":100,"limitPrice":-2})");
    EXPECT_EQ(order.quantity, 100.0);
    EXPECT_EQ(order.limit_price, -2.0);
}

TEST(OrderJson, TypeFillsOrderType) {
    EXPECT_EQ(read_order(R"({"type":"MARKET"})").order_type, "MARKET");
}

TEST(OrderJson, UnknownKeysAreIgnored) {
    EXPECT_EQ(read_order(R"({"orderId":"5","somethingNew":[1,2,{"x":null}]})").order_id, "5");
}

// `expected_in_error` is only a piece of the message, so a case can name the field without fixing
// the full wording.
struct BadOrderCase {
    const char* name;
    const char* json;
    const char* expected_in_error;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadOrderCase& c, std::ostream* os) { *os << c.name; }

class OrderJsonRejects : public testing::TestWithParam<BadOrderCase> {};

TEST_P(OrderJsonRejects, WholeRecord) {
    // The explicit `string_view` selects the overload that parses text, which the BrokenText case
    // needs to reach the parser.
    const auto result = read_record<Order>(std::string_view(GetParam().json));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find(GetParam().expected_in_error), std::string::npos)
        << result.error().message;
}

// IntegerAboveI64 uses 2^64 - 1, which still fits an unsigned 64-bit integer and so gets past the
// parser to the reader's range check. ShortArray gives 1 value where the record needs 28. The
// lambda puts the case's name into the test name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderJsonRejects,
    testing::Values(
        BadOrderCase{"DuplicateKey", R"({"orderId":"1","orderId":"2"})", "duplicate field `orderId`"},
        BadOrderCase{"NumberForText", R"({"orderId":123})", "orderId"},
        BadOrderCase{"TextForFloat", R"({"quantity":"100"})", "quantity"},
        BadOrderCase{"FractionForInteger", R"({"version":1.5})", "version"},
        BadOrderCase{"IntegerAboveI64", R"({"version":18446744073709551615})",
                     "invalid value: integer `18446744073709551615`, expected i64"},
        BadOrderCase{"NumberForBool", R"({"finalStatus":1})", "finalStatus"},
        BadOrderCase{"BadLeg", R"({"legs":[{"price":"x"}]})", "price"},
        BadOrderCase{"NotAnObject", R"("order")", "expected struct Order"},
        BadOrderCase{"ShortArray", R"(["acc"])", "invalid length 1"},
        BadOrderCase{"BrokenText", R"({"orderId":)", "parse error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrderJson, ArrayFormReadsFieldsByPosition) {
    Json values = Json::array();
    // The array form needs one element for each of the 28 fields, read-only ones included; nulls
    // leave them absent.
    for (int i = 0; i < 28; ++i) {
        values.push_back(nullptr);
    }
    // Positions count from 0 in declaration order, so 1 is `order_id` and 17 is `quantity`.
    // Inserting a field earlier in the record shifts them.
    values[1] = "77";
    values[17] = 5;
    const auto order = read_record<Order>(values);
    ASSERT_TRUE(order.has_value()) << order.error().message;
    EXPECT_EQ(order->order_id, "77");
    EXPECT_EQ(order->quantity, 5.0);
}

TEST(OrderDebug, ListsFieldsInDeclarationOrder) {
    Order order;
    // The quote inside the id checks that text is escaped in the debug form.
    order.order_id = "A\"1";
    order.quantity = 100;
    order.final_status = false;
    OrderLeg leg;
    leg.price = 1.5;
    order.legs = std::vector<OrderLeg>{leg};
    const std::string text = debug_string(order);
    EXPECT_TRUE(text.starts_with(R"(Order { account: None, order_id: Some("A\"1"), )")) << text;
    EXPECT_NE(text.find("final_status: Some(false), "), std::string::npos);
    EXPECT_NE(text.find("legs: Some([OrderLeg { instrument: None, position_effect: None, "
                        "price: Some(1.5), "),
              std::string::npos);
    EXPECT_NE(text.find("quantity: Some(100.0), "), std::string::npos);
    EXPECT_TRUE(text.ends_with("last_fill_time: None }")) << text;
}

}  // namespace
}  // namespace velquor

/*
 * Checks how Instrument, Position and AccountMetrics are read from JSON text and how an Instrument
 * is rendered for debugging. Each reading test passes literals through read_record, then looks at
 * the fields or at the failure. Together they fix the treatment of absent and null members,
 * numbers out of range, wrong types and repeated keys.
 */
#include "model/instrument.hpp"

#include <gtest/gtest.h>

#include "model/account_metrics.hpp"
#include "model/debug_format.hpp"
#include "model/position.hpp"
#include "model/record_reader.hpp"

namespace velquor {
namespace {

TEST(InstrumentJson, TypeFillsInstrumentTypeAndMapsKeepValues) {
    const auto instrument = read_record<Instrument>(std::string_view(
        R"({"id":"42","symbol":"AAPL","type":"STOCK","precision":2,"open":true,)"
        R"("pipsSize":0.01,"lotSize":1,"additionalFields":{"cusip":"037833100","n":[1]}})"));
    ASSERT_TRUE(instrument.has_value()) << instrument.error().message;
    EXPECT_EQ(instrument->instrument_type, "STOCK");
    EXPECT_EQ(instrument->precision, 2);
    EXPECT_EQ(instrument->open, true);
    // The JSON holds the integer 1, which a double field accepts as 1.0.
    EXPECT_EQ(instrument->lot_size, 1.0);
    ASSERT_TRUE(instrument->additional_fields.has_value());
    EXPECT_EQ(instrument->additional_fields->at("cusip"), "037833100");
    EXPECT_EQ(instrument->additional_fields->at("n"), Json::array({1}));
}

TEST(InstrumentDebug, NestedOptionalMapsAndListsRenderAsDebugValues) {
    Instrument instrument;
    instrument.additional_fields = std::map<std::string, Json>{{"k", 1}};
    // The last brace in the expected text closes the record, so this also checks that
    // additional_fields is rendered last.
    EXPECT_NE(debug_string(instrument).find(R"(additional_fields: Some({"k": Number(1)}) })"),
              std::string::npos)
        << debug_string(instrument);
    const std::optional<std::vector<std::string>> kinds = std::vector<std::string>{"STOCK"};
    EXPECT_EQ(debug_string(kinds), R"(Some(["STOCK"]))");
}

TEST(InstrumentJson, RejectsOutOfRangeInt32AndNonMapFields) {
    // One value lies above the int32 range, one below it, and the last is the largest unsigned
    // 64-bit integer. A plain cast would turn them into wrong numbers, such as -1 for the last,
    // instead of an error.
    for (const char* json : {R"({"precision":3000000000})", R"({"precision":-3000000000})",
                             R"({"precision":18446744073709551615})"}) {
        const auto read = read_record<Instrument>(std::string_view(json));
        ASSERT_FALSE(read) << json;
        EXPECT_NE(read.error().message.find("expected i32"), std::string::npos)
            << read.error().message;
    }
    EXPECT_FALSE(read_record<Instrument>(std::string_view(R"({"additionalFields":[1]})")));
}

TEST(PositionJson, ReadsNestedKeyAndKeepsJsonValues) {
    const auto position = read_record<Position>(std::string_view(
        R"({"uid":"u1","accountId":"A","positionKey":{"instrumentId":"42","positionCode":"P"},)"
        R"("quantity":-3,"time":17,"takeProfit":{"price":1},"stopLoss":null})"));
    ASSERT_TRUE(position.has_value()) << position.error().message;
    EXPECT_EQ(position->position_key, (PositionKey{"42", "P"}));
    EXPECT_EQ(position->quantity, -3.0);
    EXPECT_EQ(position->take_profit, Json({{"price", 1}}));
    // An explicit null and a missing key, as for symbol, both leave the field empty.
    EXPECT_EQ(position->stop_loss, std::nullopt);
    EXPECT_EQ(position->symbol, std::nullopt);
}

TEST(PositionJson, WrongTypeInNestedKeyFailsWholeRecord) {
    const auto position =
        read_record<Position>(std::string_view(R"({"positionKey":{"instrumentId":42}})"));
    ASSERT_FALSE(position.has_value());
    // The message names the inner key, so the cause can be found although the whole record is
    // refused.
    EXPECT_NE(position.error().message.find("instrumentId"), std::string::npos);
}

TEST(AccountMetricsJson, ReadsAllTwelveFigures) {
    const auto metrics = read_record<AccountMetrics>(std::string_view(
        R"({"availableFunds":1,"openPl":2,"equity":3,"initialMargin":4,"maintenanceMargin":5,)"
        R"("netLiquidation":6,"cashWithoutLoan":7,"stockBuyingPower":8,"settledFunds":9,)"
        R"("dayClosedPl":10,"dayNetPl":11,"dayOpenPl":12.5})"));
    ASSERT_TRUE(metrics.has_value()) << metrics.error().message;
    // Each figure has its own value, so two swapped keys or fields would show. The list relies on
    // the declaration order in AccountMetrics.
    const AccountMetrics expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5};
    EXPECT_EQ(*metrics, expected);
}

TEST(DuplicateKeys, FailAnywhereInTheDocument) {
    EXPECT_FALSE(
        read_record<Position>(std::string_view(R"({"positionKey":{"positionCode":"a","positionCode":"b"}})")));
    // Repeating a key fails even when both values are equal.
    EXPECT_FALSE(read_record<AccountMetrics>(std::string_view(R"({"equity":1,"equity":1})")));
}

}  // namespace
}  // namespace velquor

// QUOTE, TRADE, SUMMARY, LADDER and TIME_AND_SALE frames, from text to events.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxtrade/wire/wire_test_support.hpp"

namespace velquor::dxtrade {
namespace {

using wire_test::FrameCase;

// Builds the event a QUOTE or TRADE case expects. A nullopt argument stands for a field that was
// absent or null in the element and must not turn into 0, so an element with only a bid of 410 is
// expected as bid 410.0 with ask, last and timestamp empty. For a quote, last holds the element's
// markPrice (187.15 in the first case); for a trade it holds the element's own last.
BrokerEvent price(std::string symbol, std::optional<double> bid, std::optional<double> ask,
                  std::optional<double> last, std::optional<std::int64_t> timestamp,
                  std::optional<std::int64_t> volume = std::nullopt) {
    // The arguments fill PriceQuote by position, so a change to its member order would have to be
    // made here too. No case here expects a value in the last member, hence the fixed nullopt.
    return event::PriceUpdate{PriceQuote{std::move(symbol), bid, ask, last, timestamp, volume, std::nullopt}};
}

// A body is read as a whole or not at all. A field of the wrong type in one element costs the good
// elements too: MSFT with bid 1 gives no event when the AAPL element after it has date 1.5. Such a
// case expects three lines, for the envelope, the parse failure with its path such as [1]: date,
// and the unhandled body, and no events. A duplicate key is found earlier, while the envelope text
// is parsed, so that case expects one envelope failure line and no Got message line.
std::vector<FrameCase> market_cases() {
    // The expected body text is printed from the parsed value, so its keys are in alphabetical
    // order and 1e3 reads 1000.0. An element without a symbol is dropped from QUOTE, TRADE and
    // LADDER, but fails the whole TIME_AND_SALE body. Of the four LADDER books two remain: the
    // COMPOSITE_REGIONAL one and the one without a symbol go, and the array form ["MSFT","ORDER"]
    // gives a Depth with both sides empty. The TIME_AND_SALE entries give 2 + 0 + 1 = 3 events, as
    // MSFT has no list.
    return {
        {"QuoteElementsBecomePriceUpdatesInOrder",
         R"(120|{"type":"QUOTE","body":[)"
         R"({"symbol":"AAPL","bid":187.1,"ask":187.2,"markPrice":187.15,"date":1741359903007,)"
         R"("bidSize":3,"askSize":5},)"
         R"({"symbol":"MSFT","bid":410}]})",
         {"[ws] Got message type=QUOTE accountId=null"},
         {price("AAPL", 187.1, 187.2, 187.15, 1741359903007),
          price("MSFT", 410.0, std::nullopt, std::nullopt, std::nullopt)}},
        {"QuoteElementWithoutSymbolIsDroppedSilently",
         R"({"type":"QUOTE","body":[{"bid":1.0,"ask":1.1},{"symbol":"AAPL","ask":187.2}]})",
         {"[ws] Got message type=QUOTE accountId=null"},
         {price("AAPL", std::nullopt, 187.2, std::nullopt, std::nullopt)}},
        {"QuoteInArrayForm",
         R"({"type":"QUOTE","body":[["AAPL",187.1,187.2,null,5]]})",
         {"[ws] Got message type=QUOTE accountId=null"},
         {price("AAPL", 187.1, 187.2, std::nullopt, 5)}},
        {"QuoteDateWithFractionFailsTheWholeBody",
         R"({"type":"QUOTE","body":[{"symbol":"MSFT","bid":1},{"symbol":"AAPL","date":1.5}]})",
         {"[ws] Got message type=QUOTE accountId=null",
          "[ws] Failed to parse QUOTE body: [1]: date: invalid type: floating point `1.5`, "
          "expected i64",
          R"([ws] Unhandled message type=QUOTE body=[{"bid":1,"symbol":"MSFT"},)"
          R"({"date":1.5,"symbol":"AAPL"}])"}},
        {"QuoteDateWithExponentFailsTheWholeBody",
         R"({"type":"QUOTE","body":[{"symbol":"AAPL","date":1e3}]})",
         {"[ws] Got message type=QUOTE accountId=null",
          "[ws] Failed to parse QUOTE body: [0]: date: invalid type: floating point `1000.0`, "
          "expected i64",
          R"([ws] Unhandled message type=QUOTE body=[{"date":1000.0,"symbol":"AAPL"}])"}},
        {"QuoteBodyThatIsNoListFails",
         R"({"type":"QUOTE","body":{"symbol":"AAPL"}})",
         {"[ws] Got message type=QUOTE accountId=null",
          "[ws] Failed to parse QUOTE body: invalid type: map, expected a sequence",
          R"([ws] Unhandled message type=QUOTE body={"symbol":"AAPL"})"}},
        {"QuoteElementWithWrongTypeFails",
         R"({"type":"QUOTE","body":[{"symbol":7}]})",
         {"[ws] Got message type=QUOTE accountId=null",
          "[ws] Failed to parse QUOTE body: [0]: symbol: invalid type: integer `7`, expected a "
          "string",
          R"([ws] Unhandled message type=QUOTE body=[{"symbol":7}])"}},
        {"QuoteElementWithDuplicateKeyFails",
         R"({"type":"QUOTE","body":[{"symbol":"AAPL","bid":1,"bid":2}]})",
         {AllOf(::testing::StartsWith("[ws] Failed to parse envelope: duplicate field `bid` | "),
                ::testing::EndsWith(R"("bid":1,"bid":2}]})"))}},
        {"TradesGiveLastTimeAndVolume",
         R"({"type":"TRADE","body":[{"symbol":"AAPL","last":187.3,"volume":1200,)"
         R"("quantity":100,"time":1741359903007,"lastDirection":1},{"last":1}]})",
         {"[ws] Got message type=TRADE accountId=null"},
         {price("AAPL", std::nullopt, std::nullopt, 187.3, 1741359903007, 1200)}},
        {"TradeVolumeWithFractionFails",
         R"({"type":"TRADE","body":[{"symbol":"AAPL","volume":10.5}]})",
         {"[ws] Got message type=TRADE accountId=null",
          "[ws] Failed to parse TRADE body: [0]: volume: invalid type: floating point `10.5`, "
          "expected i64",
          R"([ws] Unhandled message type=TRADE body=[{"symbol":"AAPL","volume":10.5}])"}},
        {"SummaryThatReadsGivesNoEvents",
         R"({"type":"SUMMARY","body":[{"symbol":"AAPL","dayHigh":190,"dayLow":185.5,)"
         R"("dayOpen":186,"dayClosePrice":188,"prevDayClose":187,"openInterest":0,)"
         R"("quantity":5000}]})",
         {"[ws] Got message type=SUMMARY accountId=null"},
         {}},
        {"SummaryWithFractionalOpenInterestFails",
         R"({"type":"SUMMARY","body":[{"symbol":"AAPL","openInterest":0.5}]})",
         {"[ws] Got message type=SUMMARY accountId=null",
          "[ws] Failed to parse SUMMARY body: [0]: openInterest: invalid type: floating point "
          "`0.5`, expected i64",
          R"([ws] Unhandled message type=SUMMARY body=[{"openInterest":0.5,"symbol":"AAPL"}])"}},
        {"LadderKeepsOnlyOrderBooksWithSymbols",
         R"({"type":"LADDER","body":[)"
         R"({"orderBookSymbol":{"symbol":"AAPL","modelFilter":"ORDER"},)"
         R"("bids":[{"price":187.1,"size":300,"marketMakerTOs":[)"
         R"({"exchangeCode":"NSDQ","size":200},{"exchangeCode":"ARCA","size":100}]}],)"
         R"("asks":[{"price":187.2,"size":100},{"price":187.3}]},)"
         R"({"orderBookSymbol":{"symbol":"AAPL","modelFilter":"COMPOSITE_REGIONAL"},)"
         R"("bids":[{"price":187.0,"size":1}]},)"
         R"({"orderBookSymbol":{"modelFilter":"ORDER"},"bids":[{"price":1}]},)"
         R"({"orderBookSymbol":["MSFT","ORDER"]}]})",
         {"[ws] Got message type=LADDER accountId=null"},
         {event::Depth{"AAPL",
                       {DepthLevel{187.1, 300.0, {{"NSDQ", 200.0}, {"ARCA", 100.0}}}},
                       {DepthLevel{187.2, 100.0, {}}, DepthLevel{187.3, std::nullopt, {}}}},
          event::Depth{"MSFT", {}, {}}}},
        {"LadderBookWithoutSymbolRecordFails",
         R"({"type":"LADDER","body":[{"bids":[]}]})",
         {"[ws] Got message type=LADDER accountId=null",
          "[ws] Failed to parse LADDER body: [0]: missing field `orderBookSymbol`",
          R"([ws] Unhandled message type=LADDER body=[{"bids":[]}])"}},
        {"TimeAndSaleGivesOnePrintPerEntry",
         R"({"type":"TIME_AND_SALE","body":[)"
         R"({"symbol":"AAPL","list":[{"time":1741359903007,"exchangeCode":"NSDQ",)"
         R"("price":187.1,"size":100,"type":"TRADE"},{"time":1741359903008,"price":187.2}]},)"
         R"({"symbol":"MSFT"},)"
         R"({"symbol":"TSLA","list":[[5,"ARCA",250.5,10,"ODD_LOT"]]}]})",
         {"[ws] Got message type=TIME_AND_SALE accountId=null"},
         {event::TimeAndSale{"AAPL", 1741359903007, "NSDQ", 187.1, 100.0, "TRADE"},
          event::TimeAndSale{"AAPL", 1741359903008, std::nullopt, 187.2, std::nullopt,
                             std::nullopt},
          event::TimeAndSale{"TSLA", 5, "ARCA", 250.5, 10.0, "ODD_LOT"}}},
        {"TimeAndSaleWithoutSymbolFails",
         R"({"type":"TIME_AND_SALE","body":[{"list":[]}]})",
         {"[ws] Got message type=TIME_AND_SALE accountId=null",
          "[ws] Failed to parse TIME_AND_SALE body: [0]: missing field `symbol`",
          R"([ws] Unhandled message type=TIME_AND_SALE body=[{"list":[]}])"}},
    };
}

// Carries no state of its own, so the cases do not depend on each other or on their order.
class MarketFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(MarketFrames, DecodeToLinesAndEvents) {
    // The helper is shared with the short-locate and framing tests, so a change to how it compares
    // lines or events reaches all three suites.
    wire_test::expect_frame(GetParam());
}

// googletest runs each element of market_cases() as a test of its own. The names made by
// frame_case_name must be unique in the suite and use only letters, digits and underscores, so a
// new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Market, MarketFrames, ::testing::ValuesIn(market_cases()),
                         wire_test::frame_case_name);

}  // namespace
}  // namespace velquor::dxtrade

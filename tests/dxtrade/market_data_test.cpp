// Symbol search, instrument details and the market-data subscriptions.
#include <gtest/gtest.h>

#include "loopback_fixture.hpp"

namespace velquor::dxtrade::loopback {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own. Each test gets a
// new simulator and so starts without recorded requests.
class DxMarketDataLoopback : public LoopbackTest {};

TEST_F(DxMarketDataLoopback, SearchReturnsTheServersMatchesInOrder) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    const auto matches = client->search_symbol("aa");
    ASSERT_TRUE(matches.has_value()) << matches.error().display();
    // AAPL stands before AAL, which is not alphabetical, so a client that sorted the matches would
    // fail here.
    const std::vector<SymbolMatch> expected = {
        {"1001", "AAPL", "Apple Inc.", "STOCK", "NASDAQ", 0.01},
        {"1002", "AAL", "American Airlines Group Inc.", "STOCK", "NASDAQ", 0.01},
    };
    EXPECT_EQ(*matches, expected);
    const auto request = only_request_to("/api/suggest/multiasset");
    EXPECT_EQ(request.method, "GET");
    // Compares the raw target: instrumentTypes appears twice, once for each type, and not as one
    // joined value.
    EXPECT_EQ(request.target,
              "/api/suggest/multiasset?text=aa&instrumentTypes=STOCK&instrumentTypes=ETF"
              "&groupBy=NONE");
}

// Unescaped, '&' would start a new parameter, '#' would end the query and '+' could be read as a
// space. The check compares the decoded pairs, so it does not depend on how each character is
// escaped.
TEST_F(DxMarketDataLoopback, SearchTextWithQueryCharactersArrivesAsOneValue) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    const auto matches = client->search_symbol("S&P 500=#1?+x");
    ASSERT_TRUE(matches.has_value()) << matches.error().display();
    // A search that finds nothing is a success with an empty list, not an error.
    EXPECT_TRUE(matches->empty());
    const auto request = only_request_to("/api/suggest/multiasset");
    EXPECT_EQ(request.query_pairs(),
              (std::vector<std::pair<std::string, std::string>>{{"text", "S&P 500=#1?+x"},
                                                                {"instrumentTypes", "STOCK"},
                                                                {"instrumentTypes", "ETF"},
                                                                {"groupBy", "NONE"}}));
}

TEST_F(DxMarketDataLoopback, SearchAnswersOfEveryShape) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    struct Case {
        unsigned status;
        const char* body;
        // Holds a value when the search should succeed; empty means an error starting with `error`
        // is expected.
        std::optional<std::vector<SymbolMatch>> matches;
        std::string error;  // a prefix
    };
    // Missing parts are fine: "{}" gives no matches, and an entry with only a name keeps its other
    // fields empty. A numeric id is accepted and turned into text, 123 into "123". A wrong type
    // for the list, a repeated "root" key or a body that is not JSON makes the whole answer a
    // parse error; no partial list is returned.
    const Case cases[] = {
        {200, R"({"root":{"suggests":[]}})", std::vector<SymbolMatch>{}, ""},
        {200, "{}", std::vector<SymbolMatch>{}, ""},
        {200, R"({"root":{"suggests":[{"id":123},{"id":"ABC"},{"name":"X"}]}})",
         std::vector<SymbolMatch>{
             {"123", {}, {}, {}, {}, {}}, {"ABC", {}, {}, {}, {}, {}}, {{}, "X", {}, {}, {}, {}}},
         ""},
        {200, R"({"root":{"suggests":"AAPL"}})", std::nullopt, "search_symbol parse error: "},
        {200, R"({"root":{},"root":{}})", std::nullopt, "search_symbol parse error: "},
        {200, "<html>", std::nullopt, "search_symbol parse error: "},
        {503, "busy", std::nullopt, "search_symbol HTTP 503 busy"},
    };
    for (const auto& c : cases) {
        sim().set_fault("/api/suggest/multiasset", dxsim::Fault::respond(c.status, c.body));
        const auto result = client->search_symbol("A");
        if (c.matches) {
            ASSERT_TRUE(result.has_value()) << c.body << ": " << result.error().display();
            EXPECT_EQ(*result, *c.matches) << c.body;
        } else {
            ASSERT_FALSE(result.has_value()) << c.body;
            // Parse errors and HTTP errors share one kind, so only the message tells them apart.
            EXPECT_EQ(result.error().kind, CoreError::Kind::Http);
            EXPECT_TRUE(result.error().message.starts_with(c.error)) << result.error().message;
            // A parse error must say more than its prefix, but the parser's own wording is left
            // open. For an HTTP error the message is known in full: status and body, with nothing
            // added.
            if (c.status < 400) {
                EXPECT_GT(result.error().message.size(), c.error.size());
            } else {
                EXPECT_EQ(result.error().message, c.error);
            }
        }
    }
}

TEST_F(DxMarketDataLoopback, InstrumentInfoReadsTheWholeAnswer) {
    // The '&' in the symbol checks the escaping for this request too; sent raw, it would cut the
    // symbol down to "A".
    sim().add_instrument({7001, "A&B", "STOCK", "A and B Holdings", "NYSE", 12.5, 0.05, true});
    auto client = connect();
    ASSERT_NE(client, nullptr);
    const auto info = client->get_instrument_info("A&B");
    ASSERT_TRUE(info.has_value()) << info.error().display();
    // The simulator is given a number as id, and the client hands it out as text.
    EXPECT_EQ(info->id, "7001");
    EXPECT_EQ(info->symbol, "A&B");
    EXPECT_EQ(info->price_increment, 0.05);
    EXPECT_EQ(info->open, true);
    const auto request = only_request_to("/api/instruments/info");
    // The caller passes only the symbol; the time zone offset and the dividend flag are added by
    // the client.
    EXPECT_EQ(request.query_pairs(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"symbol", "A&B"}, {"timezoneOffset", "-300"}, {"withExDividends", "true"}}));

    // The server's answer to an unknown symbol is passed on unchanged after the status, so the
    // caller can read its error code.
    const auto missing = client->get_instrument_info("NOPE");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message,
              R"(get_instrument_info HTTP 404 {"errorCode":"INSTRUMENT_NOT_FOUND",)"
              R"("message":"Instrument NOPE not found"})");

    // A number in place of the symbol is refused, although the search accepts a number as id.
    sim().set_fault("/api/instruments/info", dxsim::Fault::respond(200, R"({"symbol":7})"));
    const auto malformed = client->get_instrument_info("AAPL");
    ASSERT_FALSE(malformed.has_value());
    EXPECT_TRUE(malformed.error().message.starts_with("get_instrument_info parse error: "))
        << malformed.error().message;
}

TEST_F(DxMarketDataLoopback, QuoteSubscriptionRegistersInstrumentsThenQuotes) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // Drops the login requests, so that the two indexes below refer to the subscription alone.
    sim().clear_requests();
    ASSERT_TRUE(client->subscribe_quotes({"AAPL"}).has_value());
    const auto requests = sim().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/api/instruments/subscribeInstrumentSymbols");
    EXPECT_EQ(requests[0].body, R"({"instruments":["AAPL"]})");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].target, "/api/marketdata");
    EXPECT_EQ(requests[1].body, R"({"symbolsToAdd":["AAPL"],"symbolsToRemove":[]})");
    // The simulator records the subscription, so the bodies were understood and not merely
    // received.
    EXPECT_EQ(sim().quote_subscriptions(), std::set<std::string>{"AAPL"});

    // Both requests now fail, and the call still reports success. The count of 2 is one quote
    // request from before and one from now: a failed registration does not stop the second
    // request. Callers therefore cannot learn from the result whether quotes will arrive.
    sim().set_fault("/api/instruments/subscribeInstrumentSymbols", dxsim::Fault::respond(500, "x"));
    sim().set_fault("/api/marketdata", dxsim::Fault::respond(500, "x"));
    EXPECT_TRUE(client->subscribe_quotes({"MSFT"}).has_value());
    EXPECT_EQ(sim().requests_to("/api/marketdata").size(), 2u);
}

TEST_F(DxMarketDataLoopback, DepthAndTimeAndSaleBodiesAndIgnoredFailures) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // Each symbol becomes two entries, ORDER and then COMPOSITE_REGIONAL, so two symbols give four
    // entries in the order they were passed.
    ASSERT_TRUE(client->subscribe_depth({"A", "B"}, {}).has_value());
    EXPECT_EQ(only_request_to("/api/marketdepth").body,
              R"({"symbolsToAdd":[{"modelFilter":"ORDER","symbol":"A"},)"
              R"({"modelFilter":"COMPOSITE_REGIONAL","symbol":"A"},)"
              R"({"modelFilter":"ORDER","symbol":"B"},)"
              R"({"modelFilter":"COMPOSITE_REGIONAL","symbol":"B"}],"symbolsToRemove":[]})");
    ASSERT_TRUE(client->subscribe_time_and_sale({"A"}, {"B"}).has_value());
    // Time and sale takes plain symbols without a model filter. Both bodies are checked before the
    // calls below, because only_request_to accepts just one request to a path.
    EXPECT_EQ(only_request_to("/api/timeandsale").body,
              R"({"symbolsToAdd":["A"],"symbolsToRemove":["B"]})");

    // One path loses its connection without an answer and the other answers 500; neither may
    // surface as an error.
    sim().set_fault("/api/marketdepth", dxsim::Fault::close_connection());
    sim().set_fault("/api/timeandsale", dxsim::Fault::respond(500, "x"));
    EXPECT_TRUE(client->subscribe_depth({"A"}, {"B"}).has_value());
    EXPECT_TRUE(client->subscribe_time_and_sale({}, {"A"}).has_value());
}

}  // namespace
}  // namespace velquor::dxtrade::loopback

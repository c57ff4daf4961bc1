/*
 * Checks the message builders by parsing their text back into JSON and comparing members, so key
 * order and spacing do not matter. Records are built by hand in each test and no state passes
 * between them.
 */
#include "stream_messages.hpp"

#include <gtest/gtest.h>

namespace velquor::dxsim {
namespace {

// One bid level against two ask levels shows up swapped sides, and the two makers on the bid show
// that their order is kept.
TEST(StreamMessages, LadderCarriesTheBookByOrderAndByRegion) {
    const SimBook book{{{187.10, 300, {{"NSDQ", 200}, {"ARCA", 100}}}},
                       {{187.20, 100, {{"BATS", 100}}}, {187.30, 200, {{"IEX", 200}}}}};
    const Json message = Json::parse(ladder_message("AAPL", book));
    // Exact comparison of prices works because the serialiser writes digits that parse back to the
    // same double.
    const Json levels_of_one = Json::parse(R"([{"price":187.1,"size":300.0,"marketMakerTOs":[)"
                                           R"({"exchangeCode":"NSDQ","size":200.0},)"
                                           R"({"exchangeCode":"ARCA","size":100.0}]}])");
    EXPECT_EQ(message["type"], "LADDER");
    EXPECT_TRUE(message["accountId"].is_null());
    ASSERT_EQ(message["body"].size(), 2u);
    EXPECT_EQ(message["body"][0]["orderBookSymbol"],
              Json::parse(R"({"symbol":"AAPL","modelFilter":"ORDER"})"));
    EXPECT_EQ(message["body"][1]["orderBookSymbol"]["modelFilter"], "COMPOSITE_REGIONAL");
    for (const Json& entry : message["body"]) {
        EXPECT_EQ(entry["bids"], levels_of_one);
        ASSERT_EQ(entry["asks"].size(), 2u);
        EXPECT_EQ(entry["asks"][1]["price"], 187.30);
        EXPECT_EQ(entry["asks"][1]["marketMakerTOs"][0]["exchangeCode"], "IEX");
    }
}

// Compares the whole body, so an extra or missing member fails as well as a wrong value.
TEST(StreamMessages, TimeAndSaleListsThePrintsOfOneSymbol) {
    const Json message =
        Json::parse(time_and_sale_message("MSFT", {{1741359903007, "NSDQ", 415.2, 100, "TRADE"},
                                                   {1741359903008, "ARCA", 415.21, 7, "ODD_LOT"}}));
    EXPECT_EQ(message["type"], "TIME_AND_SALE");
    EXPECT_EQ(message["body"],
              Json::parse(R"([{"symbol":"MSFT","list":[)"
                          R"({"time":1741359903007,"exchangeCode":"NSDQ","price":415.2,)"
                          R"("size":100.0,"type":"TRADE"},)"
                          R"({"time":1741359903008,"exchangeCode":"ARCA","price":415.21,)"
                          R"("size":7.0,"type":"ODD_LOT"}]}])"));
}

// Sends the same order twice, first with both prices and then as a plain limit order without a
// stop.
TEST(StreamMessages, StopOrdersCarryTheirStopPrice) {
    SimOrder order;
    order.order_id = "5001";
    order.account = "DEMO-1001";
    order.type = "STOP_LIMIT";
    order.stop_price = 180.5;
    order.limit_price = 180.25;
    order.status = "WORKING";
    const Json stop = Json::parse(orders_message("DEMO-1001", {order}))["body"][0];
    EXPECT_EQ(stop["stopPrice"], 180.5);
    EXPECT_EQ(stop["limitPrice"], 180.25);

    order.type = "LIMIT";
    order.stop_price.reset();
    const Json limit = Json::parse(orders_message("DEMO-1001", {order}))["body"][0];
    // Asks for the key itself, since a "stopPrice" of null would also be wrong.
    EXPECT_FALSE(limit.contains("stopPrice"));
}

}  // namespace
}  // namespace velquor::dxsim

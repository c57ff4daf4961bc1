// Orders, cancels, closes and the order history request against the simulator.
#include <chrono>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "loopback_fixture.hpp"
#include "order_tickets.hpp"

namespace velquor::dxtrade::loopback {
namespace {

using ::velquor::testing_support::ticket;

// The body with its request id replaced by "RID", after checking the id's form.
std::string without_request_id(const std::string& body) {
    // The last part is the fixture's tracking id, so a change to kTrackingId has to be made here
    // too. A body that does not match comes back unchanged, and the caller's comparison then fails
    // as well.
    static const std::regex id(R"re("requestId":"gwt-uid-[0-9]{4}-trk-7Q2")re");
    EXPECT_TRUE(std::regex_search(body, id)) << body;
    return std::regex_replace(body, id, R"("requestId":"RID")");
}

// Throws, and so fails the test, when the key is missing or its value is not a string.
std::string chain_id_of(const std::string& answer) {
    return nlohmann::json::parse(answer).at("orderChainId").get<std::string>();
}

class DxOrdersLoopback : public LoopbackTest {};

// Bodies are compared as whole strings, so a change in key order, in number format or an
// additional field fails the test as surely as a wrong value does.
TEST_F(DxOrdersLoopback, OrderBodiesAsTheServerReceivesThem) {
    struct Case {
        const char* name;
        const char* side;
        const char* type;
        double quantity;
        std::optional<double> limit;
        std::optional<double> stop;
        std::optional<std::string_view> instrument_id;
        std::optional<std::string> route;
        const char* body;
    };
    // A sell is marked twice, by orderSide and by a negative quantity. Whole quantities are sent
    // without a decimal point (3) and fractions as they are (2.5), while prices keep theirs
    // (150.0). A market order drops the limit price it was given. The instrument id counts only if
    // all of it is a number: "+42" becomes 42, while "12a" is left out and the order goes by
    // symbol. additionalParameters appears only when there is a route.
    const Case cases[] = {
        {"sell 100 is -100", "SELL", "LIMIT", 100, 190.5, std::nullopt, std::nullopt, std::nullopt,
         R"({"accountId":"DEMO-1001","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"limitPrice":190.5,"orderSide":"SELL","orderType":"LIMIT",)"
         R"("quantity":-100,"requestId":"RID","timeInForce":"DAY"})"},
        {"buy 2.5", "BUY", "LIMIT", 2.5, 150.0, std::nullopt, std::nullopt, std::nullopt,
         R"({"accountId":"DEMO-1001","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"limitPrice":150.0,"orderSide":"BUY","orderType":"LIMIT",)"
         R"("quantity":2.5,"requestId":"RID","timeInForce":"DAY"})"},
        {"market with a limit price", "BUY", "MARKET", 3, 150.0, std::nullopt, std::nullopt,
         std::nullopt,
         R"({"accountId":"DEMO-1001","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"orderSide":"BUY","orderType":"MARKET","quantity":3,)"
         R"("requestId":"RID","timeInForce":"DAY"})"},
        {"instrument id +42 with a route", "BUY", "LIMIT", 1, 150.0, std::nullopt, "+42",
         "DEMO_SMART",
         R"({"accountId":"DEMO-1001","additionalParameters":{"DXBRO_ROUTING":"DEMO_SMART"},)"
         R"("legs":[{"instrumentId":42,"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"limitPrice":150.0,"orderSide":"BUY","orderType":"LIMIT",)"
         R"("quantity":1,"requestId":"RID","timeInForce":"DAY"})"},
        {"instrument id 12a", "BUY", "STOP_LIMIT", 1, 150.0, 149.0, "12a", std::nullopt,
         R"({"accountId":"DEMO-1001","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"limitPrice":150.0,"orderSide":"BUY","orderType":"STOP_LIMIT",)"
         R"("quantity":1,"requestId":"RID","stopPrice":149.0,"timeInForce":"DAY"})"},
    };
    for (const auto& c : cases) {
        // only_request_to wants exactly one request to each path, so those of the previous case
        // have to go.
        sim().clear_requests();
        // The route belongs to the client and not to the ticket, so each case needs a client of
        // its own.
        auto client = connect(std::string(kAccount), c.route);
        ASSERT_NE(client, nullptr);
        const auto placed = client->place_order(
            ticket("AAPL", c.side, c.type, c.quantity, c.limit, c.stop, "DAY", c.instrument_id));
        EXPECT_TRUE(placed.has_value()) << c.name << ": " << placed.error().display();
        const auto order = only_request_to("/api/orders/single");
        const auto check = only_request_to("/api/prospectiveMetrics/orders/single");
        EXPECT_EQ(without_request_id(order.body), c.body) << c.name;
        EXPECT_EQ(check.body, order.body) << c.name;  // one body, one request id, both requests
        EXPECT_EQ(order.method, "POST");
    }
}

TEST_F(DxOrdersLoopback, EachOrderDrawsANewRequestIdOnTheSameTrackingId) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // Four digits can repeat by chance, so the test asks for more than one distinct id among the
    // six orders and not for six.
    std::set<std::string> ids;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(client->place_order(ticket("AAPL", "BUY", "LIMIT", 1, 100.0)));
    }
    for (const auto& request : sim().requests_to("/api/orders/single")) {
        const auto id = nlohmann::json::parse(request.body).at("requestId").get<std::string>();
        EXPECT_TRUE(id.ends_with("-trk-7Q2")) << id;
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 1u);
}

// Goes through a pre-check that succeeds, one that answers 500 and one that gets no answer. The
// order must be placed each time, which the count of 3 at the end confirms.
TEST_F(DxOrdersLoopback, PreCheckLinesAndTheOrderGoesOutWhateverTheCheckSays) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    const std::string check_url = base_url() + "/api/prospectiveMetrics/orders/single";
    {
        StderrCapture err;
        ASSERT_TRUE(client->place_order(ticket("AAPL", "BUY", "LIMIT", 10, 150.0)));
        const std::string text = err.text();
        // The list is compared whole, so it also fixes the order: payload, check, result of the
        // check, order. 10 shares at 150 cost 1500, and 98500 of 100000 is left. The first amount
        // is printed with two decimals and the second with four.
        EXPECT_EQ(lines_containing(text, "[order] "),
                  (std::vector<std::string>{
                      "[order] payload: " + only_request_to("/api/orders/single").body,
                      "[order] POST " + check_url + " (pre-check)",
                      "[order] pre-check (200): resultingBP=98500.00, "
                      "estimatedBPEffect=-1500.0000, PDT=false",
                      "[order] POST " + base_url() + "/api/orders/single (order)"}));
    }
    std::string page = "<!DOCTYPE html><html><body>";
    // The page has to be well over 500 characters, or the cut to the first 500 in the log line
    // would go unnoticed.
    while (page.size() < 3000) {
        page += "Internal Server Error. ";
    }
    sim().set_fault("/api/prospectiveMetrics/orders/single",
                    dxsim::Fault::respond(500, page, "text/html"));
    {
        StderrCapture err;
        const auto placed = client->place_order(ticket("AAPL", "BUY", "LIMIT", 1, 150.0));
        ASSERT_TRUE(placed.has_value()) << placed.error().display();
        EXPECT_EQ(
            lines_containing(err.text(), "[order] pre-check"),
            std::vector<std::string>{"[order] pre-check response (500): " + page.substr(0, 500)});
    }
    // With the connection closed there is no status to print. Only the start of the line is
    // checked, since the rest is the HTTP client's description of the failure.
    sim().set_fault("/api/prospectiveMetrics/orders/single", dxsim::Fault::close_connection());
    {
        StderrCapture err;
        ASSERT_TRUE(client->place_order(ticket("AAPL", "BUY", "LIMIT", 1, 150.0)));
        const auto lines = lines_containing(err.text(), "[order] pre-check");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("[order] pre-check failed (continuing): ")) << lines[0];
    }
    EXPECT_EQ(sim().orders().size(), 3u);
}

TEST_F(DxOrdersLoopback, RejectedOrderCarriesStatusAndBody) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // 100000 shares at 150 cost 15,000,000, far more than the account has.
    const auto placed = client->place_order(ticket("AAPL", "BUY", "LIMIT", 100000, 150.0));
    ASSERT_FALSE(placed.has_value());
    // display() puts "HTTP error: " in front, while the message checked further down starts at
    // "Order rejected".
    EXPECT_EQ(placed.error().display(),
              R"(HTTP error: Order rejected: HTTP 422 {"errorCode":"INSUFFICIENT_BUYING_POWER",)"
              R"("message":"Order exceeds the buying power of DEMO-1001"})");

    // A client without an account does not refuse the order itself. It sends it, and the refusal
    // comes from the server, which reports an empty account id.
    auto nobody = connect(std::nullopt);
    ASSERT_NE(nobody, nullptr);
    const auto unassigned = nobody->place_order(ticket("AAPL", "BUY", "LIMIT", 1, 150.0));
    ASSERT_FALSE(unassigned.has_value());
    EXPECT_EQ(unassigned.error().message,
              R"(Order rejected: HTTP 422 {"errorCode":"UNKNOWN_ACCOUNT",)"
              R"("message":"Account '' not found"})");
}

// A buy trades when its limit is at or above the ask, a sell when its limit is at or below the
// bid; the mark itself does not count. That is why both orders at 189.50, exactly the mark, stay
// working.
TEST_F(DxOrdersLoopback, LimitOrdersTradeOnceTheMarketReachesThem) {
    // AAPL is marked at 189.50: bid 189.49, ask 189.51.
    struct Case {
        const char* side;
        double limit;
        const char* status;
    };
    const Case cases[] = {
        {"BUY", 189.50, "WORKING"},  {"BUY", 189.51, "FILLED"},  {"BUY", 200.00, "FILLED"},
        {"SELL", 189.50, "WORKING"}, {"SELL", 189.49, "FILLED"}, {"SELL", 150.00, "FILLED"},
    };
    auto client = connect();
    ASSERT_NE(client, nullptr);
    for (const auto& c : cases) {
        const auto placed = client->place_order(ticket("AAPL", c.side, "LIMIT", 1, c.limit));
        ASSERT_TRUE(placed.has_value()) << placed.error().display();
        // The answer to the order already carries the final status, so a limit within the market
        // is filled before place_order returns.
        EXPECT_EQ(nlohmann::json::parse(*placed).at("status"), c.status)
            << c.side << " " << c.limit;
    }
    // Two buys and two sells traded: the position is where it started.
    ASSERT_EQ(sim().positions().size(), 1u);
    EXPECT_EQ(sim().positions()[0].quantity, 100);

    // The bid falls to 189.47, so the sell at 189.50 (index 3) keeps working while the buy (index
    // 0) fills and the position goes to 101.
    sim().set_price("AAPL", 189.48);  // ask 189.49 reaches the working buy at 189.50
    // A snapshot: later price changes do not reach it, so the last step asks the simulator again.
    const auto orders = sim().orders();
    EXPECT_EQ(orders[0].status, "FILLED");
    EXPECT_EQ(orders[3].status, "WORKING");
    EXPECT_EQ(sim().positions()[0].quantity, 101);

    // The bid only equals the limit here, and that is enough to fill. The sell takes the position
    // from 101 back to 100.
    sim().set_price("AAPL", 189.51);  // bid 189.50 reaches the working sell
    EXPECT_EQ(sim().orders()[3].status, "FILLED");
    EXPECT_EQ(sim().positions()[0].quantity, 100);
}

TEST_F(DxOrdersLoopback, StopOrdersWorkUntilTheMarketReachesTheirStop) {
    // AAPL is marked at 189.50: bid 189.49, ask 189.51. Orders in placing order:
    // 0 sell stop 189.00, 1 buy stop 190.00, 2 buy stop 190.00 limit 190.05,
    // 3 sell stop 190.00 (reached already), 4 buy stop 195.00 limit 200.00.
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // An optional with a type, to stand for the missing limit price of a stop market order.
    const std::optional<double> none;
    for (const auto& t : {ticket("AAPL", "SELL", "STOP_MARKET", 1, none, 189.00),
                          ticket("AAPL", "BUY", "STOP_MARKET", 1, none, 190.00),
                          ticket("AAPL", "BUY", "STOP_LIMIT", 1, 190.05, 190.00),
                          ticket("AAPL", "SELL", "STOP_MARKET", 1, none, 190.00),
                          ticket("AAPL", "BUY", "STOP_LIMIT", 1, 200.00, 195.00)}) {
        const auto placed = client->place_order(t);
        ASSERT_TRUE(placed.has_value()) << placed.error().display();
    }
    // One letter for each order in placing order, read anew at each call. Any other status becomes
    // '?', so it cannot pass for an expected one.
    const auto statuses = [&] {
        std::string out;
        for (const auto& order : sim().orders()) {
            out += order.status == "FILLED" ? 'F' : order.status == "WORKING" ? 'W' : '?';
        }
        return out;
    };
    // Order 3 fills at once because the bid of 189.49 is already under its stop of 190.00. Order 4
    // waits although its limit of 200.00 is above the ask: until its stop is reached, the limit
    // plays no part.
    EXPECT_EQ(statuses(), "WWWFW");  // the market under the stop limit's limit does not count
    struct Step {
        double mark;
        const char* statuses;
        const char* why;
    };
    // The steps build on each other. At 189.00 the bid is 188.99 and order 0 sells. At 190.50 the
    // ask is 190.51: order 1 buys, but order 2 is only triggered, since its limit is 190.05. At
    // 189.80 the ask is 189.81, within that limit, and order 2 fills although the price is below
    // its stop again; a triggered stop stays triggered.
    const Step steps[] = {
        {189.20, "WWWFW", "above the sell stop"},
        {189.00, "FWWFW", "the sell stop fills at the bid"},
        {190.50, "FFWFW", "both buy stops trigger; the limit is under the ask"},
        {189.80, "FFFFW", "back under its stop, the triggered stop limit fills as a limit"},
    };
    for (const Step& step : steps) {
        sim().set_price("AAPL", step.mark);
        EXPECT_EQ(statuses(), step.statuses) << step.why;
    }
    const auto orders = sim().orders();
    ASSERT_EQ(orders.size(), 5u);
    // In placing order, not in the order of filling: sells get the bid and buys the ask of the
    // moment. The last value is from order 3, which filled when it was placed at the opening bid.
    const double fills[] = {188.99, 190.51, 189.81, 189.49};
    // Stops before order 4, which is still working and has no fill to check.
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(orders[i].fill_price.has_value()) << i;
        // Bid and ask lie a cent either side of the mark, and such sums are rarely exact in a
        // double.
        EXPECT_NEAR(*orders[i].fill_price, fills[i], 1e-9) << i;
    }
    // A triggered stop limit behaves like a limit order but keeps its type.
    EXPECT_EQ(orders[2].type, "STOP_LIMIT");
    EXPECT_EQ(sim().positions()[0].quantity, 100);  // two sells and two buys of one share
}

TEST_F(DxOrdersLoopback, CancelReturnsTheAnswerOrTheRejection) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // A limit of 150 is far under the ask, so the order stays working and there is something to
    // cancel.
    const auto placed =
        client->place_order(ticket("AAPL", "BUY", "LIMIT", 5, 150.0, std::nullopt, "GTC"));
    ASSERT_TRUE(placed.has_value()) << placed.error().display();
    const std::string chain = chain_id_of(*placed);

    const auto canceled = client->cancel_order(kAccount, chain);
    ASSERT_TRUE(canceled.has_value()) << canceled.error().display();
    EXPECT_EQ(*canceled, R"({"orderChainId":")" + chain + R"(","status":"CANCELED"})");
    const auto request = sim().requests_to("/api/orders/cancel").back();
    // The ids travel in the query and the body stays empty.
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.target, "/api/orders/cancel?accountId=DEMO-1001&orderChainId=" + chain);

    // The order is still known but no longer working, hence 422; an id the server does not know
    // gives 404, as further down.
    const auto again = client->cancel_order(kAccount, chain);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message,
              R"(Cancel rejected: HTTP 422 {"errorCode":"ORDER_NOT_WORKING",)"
              R"("message":"Order )" +
                  chain + R"( is CANCELED"})");

    // An order chain id that would add a parameter arrives whole and matches nothing.
    const auto odd = client->cancel_order(kAccount, chain + "&accountId=X");
    // An unescaped '&' would cut the id back to the real chain and give 422 as above. The 404
    // shows that the server saw the longer id.
    ASSERT_FALSE(odd.has_value());
    EXPECT_TRUE(odd.error().message.starts_with("Cancel rejected: HTTP 404 "))
        << odd.error().message;
    EXPECT_EQ(sim().requests_to("/api/orders/cancel").back().query_values("orderChainId"),
              std::vector<std::string>{chain + "&accountId=X"});
}

TEST_F(DxOrdersLoopback, ClosePositionNamesThePositionWithAUuidRequestId) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    const auto closed = client->close_position("POS-1", "AAPL");
    ASSERT_TRUE(closed.has_value()) << closed.error().display();
    // Read before the second close below, while there is still just one request to this path.
    const auto body = nlohmann::json::parse(only_request_to("/api/positions/close").body);
    const std::string id = body.at("requestId");
    // Unlike orders, a close ends its request id in a random UUID and not in the tracking id. The
    // fixed 4 and the [89ab] are the version and variant digits of a version 4 UUID.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("gwt-uid-[0-9]{4}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                       "[0-9a-f]{12}")))
        << id;
    EXPECT_EQ(*closed, R"({"positionCode":"POS-1","requestId":")" + id + R"(","status":"FILLED"})");
    // The request names no quantity to the client call: closing takes the whole position.
    EXPECT_TRUE(sim().positions().empty());

    const auto gone = client->close_position("POS-1", "AAPL");
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().message, R"(Close rejected: HTTP 404 {"errorCode":"POSITION_NOT_FOUND",)"
                                    R"("message":"Position POS-1 not found"})");

    // The position is gone by now, so this close fails in any case. What matters is the request it
    // sent: without an account the key holds just the code and the symbol.
    auto nobody = connect(std::nullopt);
    ASSERT_NE(nobody, nullptr);
    ASSERT_FALSE(nobody->close_position("POS-1", "AAPL").has_value());
    // Takes the latest request, since the earlier closes went to the same path.
    const auto key = nlohmann::json::parse(sim().requests_to("/api/positions/close").back().body)
                         .at("positionKey");
    EXPECT_EQ(key.dump(), R"({"positionCode":"POS-1","symbol":"AAPL"})");
}

// When no answer comes, nobody knows whether the server acted. The message must therefore not say
// "rejected", which the other tests tie to an answer from the server.
TEST_F(DxOrdersLoopback, NoAnswerIsAnHttpErrorWithTheClientsDescription) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    for (const char* path : {"/api/orders/single", "/api/orders/cancel", "/api/positions/close"}) {
        sim().set_fault(path, dxsim::Fault::close_connection());
    }
    // The elements of a braced list are evaluated in order, so the calls run one after the other.
    // The pre-check path has no fault, so the order gets as far as its own request before it
    // fails.
    const Result<std::string> results[] = {
        client->place_order(ticket("AAPL", "BUY", "LIMIT", 1, 150.0)),
        client->cancel_order(kAccount, "1"),
        client->close_position("POS-1", "AAPL"),
    };
    for (const auto& result : results) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, CoreError::Kind::Http);
        EXPECT_FALSE(result.error().message.empty());
        EXPECT_EQ(result.error().message.find("rejected"), std::string::npos)
            << result.error().message;
    }
}

TEST_F(DxOrdersLoopback, OrderHistoryNeverFails) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // The range goes out as given, even with a negative start; the client does not check it.
    EXPECT_TRUE(client->request_order_history(-5, 1700000000000).has_value());
    EXPECT_EQ(only_request_to("/api/orders/historyToOrders").target,
              "/api/orders/historyToOrders?from=-5&to=1700000000000");
    sim().set_fault("/api/orders/historyToOrders", dxsim::Fault::respond(500, "boom"));
    EXPECT_TRUE(client->request_order_history(1, 2).has_value());

    // Nothing listens on port 1 of the loopback interface.
    DxTradeClient unreachable("https://127.0.0.1:1", "t", kTrackingId, {}, std::string(kAccount));
    EXPECT_TRUE(unreachable.request_order_history(1, 2).has_value());
    // A failed fetch gives an empty list and not an error, so callers cannot tell "no positions"
    // from "no connection". value() would throw if an error came back.
    EXPECT_TRUE(unreachable.fetch_positions().value().empty());
    EXPECT_TRUE(unreachable.fetch_open_orders().value().empty());
    EXPECT_EQ(unreachable.broker_name(), "dxtrade");
}

}  // namespace
}  // namespace velquor::dxtrade::loopback

/*
 * Opens client sessions against a simulated TWS and checks both what a successful handshake leaves
 * behind and how a failed one reads. Tests that need a working session go through the fixture's
 * connect(), while those that expect a refusal call Connection::connect directly to inspect the
 * error it returns. A simulator setting is made before the connection attempt it should affect.
 * The failure cases share one test body, driven by a table that pairs a way to break the simulator
 * with the text to look for.
 */
#include "tws_loopback.hpp"

namespace velquor::tws {
namespace {

TEST_F(TwsLoopback, HandshakeAnnouncesAccountsAndSeedsOrderIds) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->server_version(), 178);
    EXPECT_EQ(connection->connection_time(), "20250101 12:00:00 EST");
    EXPECT_EQ(connection->managed_accounts(), (std::vector<std::string>{"DU111", "U222"}));

    const auto again = connection->request_managed_accounts();
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, (std::vector<std::string>{"DU111", "U222"}));

    // The simulator starts every new client id at 1.
    EXPECT_EQ(connection->next_order_id(), 1);
    EXPECT_EQ(connection->next_order_id(), 2);
    // Ids 1 and 2 are already handed out here, yet TWS still announces 1. Taking that over would
    // give a used id to the next order, so the counter must go on to 3.
    const auto announced = connection->request_next_valid_id();
    ASSERT_TRUE(announced) << announced.error().message;
    EXPECT_EQ(*announced, 1);
    EXPECT_EQ(connection->next_order_id(), 3) << "the counter never goes backwards";
}

TEST_F(TwsLoopback, FarmNoticesReachTheErrorHandler) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    for (const int code : {2104, 2106, 2158}) {
        EXPECT_TRUE(errors_->wait_for(code)) << code;
    }
    // Id -1 marks a message that belongs to no request, so an error tied to a request would fail
    // here too.
    for (const auto& e : errors_->all()) {
        EXPECT_EQ(e.id, -1);
    }
}

TEST_F(TwsLoopback, OlderServerVersionInsideTheWindowStillTrades) {
    start_sim({.server_version = 176});
    auto connection = connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->server_version(), 176);
    // Subscribed before the order goes out, so that its first openOrder cannot be missed.
    auto stream = connection->subscribe_order_updates();
    ASSERT_TRUE(stream);
    Order order;
    order.action = "BUY";
    order.total_quantity = 5;
    order.order_type = "LMT";
    order.lmt_price = 100.0;
    order.tif = "DAY";
    order.account = "DU111";
    const int id = *connection->next_order_id();
    ASSERT_TRUE(connection->place_order(id, stock_contract("AAPL"), order));
    // The simulator reads placeOrder with the 176 layout and answers with 176 openOrders.
    const auto events = read_until(*stream, [](const OrderEvent& e) {
        const auto* o = std::get_if<OpenOrder>(&e);
        // The variant also holds other kinds of event; get_if yields null for those and the read
        // goes on.
        return o && o->state.status == "Submitted";
    });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(describe(events.back()), "OpenOrder Submitted")
        << ::testing::PrintToString(describe_all(events));
}

// A small fixture per way of failing: each reaches the client as one error text that names the
// cause in the words callers search for.
struct ConnectFailure {
    // Becomes the suffix of the test name, so GoogleTest needs it unique and made of letters and
    // digits.
    const char* name;
    // Runs on the fixture's simulator before the client connects.
    std::function<void(sim::TwsSim&)> arrange;
    const char* expected_text;
};

class TwsConnectFailure : public TwsLoopback,
                          public ::testing::WithParamInterface<ConnectFailure> {};

TEST_P(TwsConnectFailure, EndsWithTheCauseInItsText) {
    GetParam().arrange(*sim_);
    const auto connection = Connection::connect(options());
    ASSERT_FALSE(connection);
    EXPECT_NE(connection.error().message.find(GetParam().expected_text), std::string::npos)
        << connection.error().message;
    EXPECT_EQ(connection.error().kind, CoreError::Kind::Configuration);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwsConnectFailure,
    ::testing::Values(
        ConnectFailure{"Refused", [](sim::TwsSim& s) { s.refuse_connections(); },
                       "Connection refused"},
        ConnectFailure{"ResetDuringHandshake",
                       [](sim::TwsSim& s) { s.set_reset_during_handshake(true); },
                       "connection reset"},
        ConnectFailure{"ClosedDuringHandshake",
                       [](sim::TwsSim& s) { s.set_close_on_accept(true); },
                       "fill whole buffer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwsLoopback, DuplicateClientIdIsRefusedWithTws326) {
    auto first = connect(11);
    ASSERT_TRUE(first);
    // The first session must still be open at this point, because it is what keeps id 11 taken.
    const auto second = Connection::connect(options(11));
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().message.find("client id 11 is already in use"), std::string::npos)
        << second.error().message;
    EXPECT_NE(second.error().message.find("326"), std::string::npos);
    EXPECT_TRUE(first->is_connected());
    EXPECT_TRUE(first->request_managed_accounts()) << "the first session is unaffected";
}

}  // namespace
}  // namespace velquor::tws

/*
 * Exercises the broker's order, position, instrument and search calls against the simulated TWS.
 * SetUp connects without starting a stream, so results are judged by what the calls return, by the
 * log and by the requests the simulator counted. Orders are placed through the broker and read
 * back with open_order(), and tests move the simulated price to make resting stops trade. Order
 * ids start at 1 with the new simulator of each test and grow with every order placed, so the
 * sequence of place_order() calls decides which id a later check has to name.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ibkr_loopback.hpp"
#include "order_tickets.hpp"

namespace velquor::ibkr {
namespace {

using ::velquor::testing_support::ticket;

using sim::RequestKind;

/// A connected backend whose stream was not started: operations only.
class IbkrOperations : public IbkrLoopback {
  protected:
    void SetUp() override {
        // The base class has to start the simulator first, because config() takes the port from
        // it.
        IbkrLoopback::SetUp();
        connection_ = connect(config());
        ASSERT_TRUE(connection_);
        broker_ = connection_->broker;
    }

    // Asks TWS anew on each call, so it shows the order as it stands now; nullopt means that it is
    // not among the open orders.
    std::optional<Order> open_order(const std::string& order_id) {
        const auto orders = broker_->fetch_open_orders();
        EXPECT_TRUE(orders) << orders.error().display();
        // After a failed fetch, which the check above has already reported, value_or() supplies an
        // empty list. The search then ends with nullopt instead of reading a missing value.
        for (const auto& o : orders.value_or(std::vector<Order>{})) {
            if (o.order_id == order_id) {
                return o;
            }
        }
        return std::nullopt;
    }

    std::optional<BrokerConnection> connection_;
    std::shared_ptr<Broker> broker_;
};

TEST_F(IbkrOperations, PlacedOrdersRestInTwsAsTheTicketSays) {
    // The limits lie on either side of the simulator's AAPL price of 150.50: buying at 150 and
    // selling at 151 both have to wait, so the orders are still open when they are read back.
    const struct {
        const char* side;
        const char* order_type;
        std::optional<double> limit;
        const char* tif;
        const char* shown_side;
        const char* shown_tif;
    } cases[] = {
        {"BUY", "LIMIT", 150.0, "DAY", "BUY", "DAY"},
        {"SELL", "LIMIT", 151.0, "GTC", "SELL", "GTC"},
    };
    int expected_id = 1;  // the simulator starts a new client id at 1
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const auto placed = broker_->place_order(
            ticket("AAPL", c.side, c.order_type, 5, c.limit, std::nullopt, c.tif));
        ASSERT_TRUE(placed) << placed.error().display();
        // The answer carries the id under which TWS knows the order, and the lookup below uses the
        // same number.
        EXPECT_EQ(*placed, fmt::format("Order {} submitted", expected_id));
        const auto order = open_order(std::to_string(expected_id));
        ASSERT_TRUE(order);
        EXPECT_EQ(order->side, c.shown_side);
        EXPECT_EQ(order->tif, c.shown_tif);
        EXPECT_EQ(order->order_type, "LIMIT");
        EXPECT_EQ(order->limit_price, c.limit);
        EXPECT_EQ(order->quantity, 5.0);
        EXPECT_EQ(order->account, "DU111");
        EXPECT_EQ(order->instrument, "AAPL");
        ++expected_id;
    }
}

// TWS holds a stop order until the last trade reaches its stop price; then a STP trades at
// the market and a STP LMT as the limit it became.
TEST_F(IbkrOperations, StopOrdersRestUntilTheMarketReachesThem) {
    // A fill's own openOrder may still be on its way when the open orders are asked for, so
    // "no longer working" is read from the status, not from the order's absence.
    const auto working = [this](const char* order_id) {
        const auto order = open_order(order_id);
        return order && order->status == "WORKING";
    };
    // Neither stop is reached at 150.50: the sell stop at 140 lies below the market and the buy
    // stop at 165 above it.
    ASSERT_TRUE(broker_->place_order(ticket("AAPL", "SELL", "STOP", 5, std::nullopt, 140.0)));
    // ticket() takes the limit before the stop price: this order is triggered at 165.0 and may
    // then pay up to 165.05.
    ASSERT_TRUE(broker_->place_order(ticket("AAPL", "BUY", "STOP_LIMIT", 5, 165.05, 165.0)));
    const auto stop = open_order("1");
    const auto stop_limit = open_order("2");
    ASSERT_TRUE(stop && stop_limit) << "both rest at 150.50";
    EXPECT_EQ(stop->status, "WORKING");
    EXPECT_EQ(stop->order_type, "STOP");
    EXPECT_EQ(stop->limit_price, std::nullopt);
    EXPECT_EQ(stop_limit->order_type, "STOP_LIMIT");
    EXPECT_EQ(stop_limit->limit_price, 165.05);

    // The two prices lie one cent on either side of the 140 stop, so the order must survive the
    // first and trade on the second.
    ASSERT_TRUE(sim_->set_price("AAPL", 140.01));
    EXPECT_TRUE(working("1")) << "a cent short of the stop";
    ASSERT_TRUE(sim_->set_price("AAPL", 139.99));
    EXPECT_FALSE(working("1"));
    EXPECT_TRUE(working("2"));
    // A cancel serves as a probe here. The refusal names the state Filled, which proves that the
    // order traded and did not merely drop out of the list.
    const auto refused = broker_->cancel_order("DU111", "1");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("state: Filled."), std::string::npos)
        << refused.error().display();

    // Reaching the stop price exactly is enough to trigger the order. The market at 165.0 is below
    // the limit of 165.05, so the buy fills at once.
    ASSERT_TRUE(sim_->set_price("AAPL", 165.0));
    EXPECT_FALSE(working("2")) << "triggered, and its limit reaches the market";
    EXPECT_FALSE(broker_->cancel_order("DU111", "2")) << "filled";
}

// Each of these fails on our side: nothing reaches TWS.
TEST_F(IbkrOperations, InvalidRequestsFailBeforeContactingTws) {
    // Each row names the request that must not be sent. A limit of 150.0 does not stand in for the
    // missing stop price, "12a" is rejected as a whole and not read as 12, and 4294967296 is 2 to
    // the power of 32, one more than 32 bits can hold.
    const struct {
        const char* name;
        std::function<std::optional<CoreError>(const Broker&)> call;
        const char* display;
        RequestKind kind;
    } cases[] = {
        {"stop order without stop price",
         [](const Broker& b) {
             return error_of(b.place_order(ticket("AAPL", "BUY", "STOP", 5, 150.0)));
         },
         "config error: Stop price required for STOP orders", RequestKind::PlaceOrder},
        {"limit without price",
         [](const Broker& b) { return error_of(b.place_order(ticket("AAPL", "BUY", "LIMIT", 5))); },
         "config error: Limit price required for LIMIT orders", RequestKind::PlaceOrder},
        {"order id 12a", [](const Broker& b) { return error_of(b.cancel_order("DU111", "12a")); },
         "config error: Invalid order ID: 12a", RequestKind::CancelOrder},
        {"order id beyond 32 bits",
         [](const Broker& b) { return error_of(b.cancel_order("DU111", "4294967296")); },
         "config error: Invalid order ID: 4294967296", RequestKind::CancelOrder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the count before and after the call ties a stray request to its row; the
        // totals at the end cover the whole table.
        const int before = sim_->request_count(c.kind);
        const auto error = c.call(*broker_);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->display(), c.display);
        EXPECT_EQ(sim_->request_count(c.kind), before);
    }
    EXPECT_EQ(sim_->request_count(RequestKind::PlaceOrder), 0);
    EXPECT_EQ(sim_->request_count(RequestKind::CancelOrder), 0);
}

TEST_F(IbkrOperations, CancelReportsCancelledOnceTheAnswersEnd) {
    const auto placed = broker_->place_order(ticket("MSFT", "BUY", "LIMIT", 3, 400.0));
    ASSERT_TRUE(placed) << placed.error().display();
    ASSERT_TRUE(open_order("1"));

    // The cancel succeeds whatever the account argument says, since the order id alone picks the
    // order.
    const auto cancelled = broker_->cancel_order("ignored", "1");
    ASSERT_TRUE(cancelled) << cancelled.error().display();
    EXPECT_EQ(*cancelled, "Order 1 cancelled");
    EXPECT_FALSE(open_order("1")) << "no longer working in TWS";

    // TWS going away after the cancel went out also ends the answers. The answer names the
    // order as the caller wrote it.
    sim_->set_drop_on(RequestKind::CancelOrder);
    // The id is parsed as a number, so a leading zero is accepted, but the answer repeats the text
    // "02" and not 2.
    const auto dropped = broker_->cancel_order("DU111", "02");
    ASSERT_TRUE(dropped) << dropped.error().display();
    EXPECT_EQ(*dropped, "Order 02 cancelled");
}

// A cancel TWS refuses cancelled nothing: the order it names is unknown, or already finished
// (a market order fills at once).
TEST_F(IbkrOperations, RefusedCancelIsAnErrorWithTwsText) {
    const auto placed = broker_->place_order(ticket("AAPL", "BUY", "MARKET", 2));
    ASSERT_TRUE(placed) << placed.error().display();
    // The first row below refers to this order by its id, so the test stops here if the number is
    // another one.
    ASSERT_EQ(*placed, "Order 1 submitted");

    // TWS reports the second id as 999 although the caller wrote "0999", because the id travels as
    // a number. The broker puts its own prefix before the TWS text and leaves that text as it is.
    const struct {
        const char* order_id;
        const char* display;
    } cases[] = {
        {"1",
         "config error: Failed to cancel order: TWS error 10148: OrderId 1 that needs to "
         "be cancelled cannot be cancelled, state: Filled."},
        {"0999",
         "config error: Failed to cancel order: TWS error 10147: OrderId 999 that needs "
         "to be cancelled is not found."},
    };
    for (const auto& c : cases) {
        const auto refused = broker_->cancel_order("DU111", c.order_id);
        ASSERT_FALSE(refused) << c.order_id << ": " << *refused;
        EXPECT_EQ(refused.error().display(), c.display);
    }
    // Both ids are well formed, so unlike the malformed ones above they are sent, and it is TWS
    // that refuses them.
    EXPECT_EQ(sim_->request_count(RequestKind::CancelOrder), 2);
}

TEST_F(IbkrOperations, PositionsFollowTheCurrentAccount) {
    const auto paper = broker_->fetch_positions();
    ASSERT_TRUE(paper) << paper.error().display();
    ASSERT_EQ(paper->size(), 1u) << "TSLA is flat";
    EXPECT_EQ((*paper)[0].symbol, "AAPL");
    EXPECT_EQ((*paper)[0].position_key, (PositionKey{"265598", "AAPL"}));
    // The cost basis is per share, while `cost` is for the whole position: below, 50 shares with a
    // cost of 20000 come to 400 each.
    EXPECT_EQ((*paper)[0].cost_basis, 150.5);

    ASSERT_TRUE(broker_->switch_account("U222"));
    const auto live = broker_->fetch_positions();
    ASSERT_TRUE(live) << live.error().display();
    ASSERT_EQ(live->size(), 1u);
    EXPECT_EQ((*live)[0].uid, "U222-272093");
    EXPECT_EQ((*live)[0].quantity, 50.0);
    EXPECT_EQ((*live)[0].cost, 20000.0);

    // Switching to an account that TWS does not know succeeds. The next fetch then finds no
    // positions for it and returns an empty list, not an error.
    ASSERT_TRUE(broker_->switch_account("U777"));
    const auto unknown = broker_->fetch_positions();
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->empty());
}

TEST_F(IbkrOperations, OrdersGoToTheAccountSwitchedTo) {
    // The switch has to come before the order: the ticket is built without naming an account here,
    // and the order must carry the one that is current when it is placed.
    ASSERT_TRUE(broker_->switch_account("U222"));
    ASSERT_TRUE(
        broker_->place_order(ticket("MSFT", "SELL", "LIMIT", 1, 420.0, std::nullopt, "GTC")));
    const auto order = open_order("1");
    ASSERT_TRUE(order);
    EXPECT_EQ(order->account, "U222");
}

TEST_F(IbkrOperations, InstrumentInfoAndSymbolSearch) {
    const auto aapl = broker_->get_instrument_info("AAPL");
    ASSERT_TRUE(aapl) << aapl.error().display();
    EXPECT_EQ(aapl->id, "265598");
    EXPECT_EQ(aapl->symbol, "AAPL");
    EXPECT_EQ(aapl->description, "APPLE INC");
    EXPECT_EQ(aapl->instrument_type, "STK");
    EXPECT_EQ(aapl->currency, "USD");
    EXPECT_EQ(aapl->price_increment, 0.01);
    EXPECT_EQ(aapl->multiplier, std::nullopt);
    // The hours are optional, so their presence is asserted before they are read. Only the
    // beginning is compared: one closed day and one day with its opening times.
    ASSERT_TRUE(aapl->trading_hours);
    EXPECT_TRUE(aapl->trading_hours->starts_with("20250101:CLOSED; 20250102:0400-20250102:2000; "))
        << *aapl->trading_hours;

    const auto unknown = broker_->get_instrument_info("ZZZZ");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(), "config error: No contract found for ZZZZ");

    const auto found = broker_->search_symbol("AM");
    ASSERT_TRUE(found) << found.error().display();
    std::vector<std::string> names;
    for (const auto& m : *found) {
        // A match without a name becomes "?", so it shows up as a difference in the comparison
        // below and an empty optional is not read.
        names.push_back(m.name.value_or("?"));
    }
    // The order of the matches counts as well, which is why the first one can be compared in full
    // by index.
    EXPECT_EQ(names, (std::vector<std::string>{"AMD", "AMZN"}));
    EXPECT_EQ((*found)[0], (SymbolMatch{"4391", "AMD", "ADVANCED MICRO DEVICES", "STK", "NASDAQ",
                                        std::nullopt}));
}

TEST_F(IbkrOperations, OperationsWithoutATwsCounterpart) {
    EXPECT_EQ(broker_->broker_name(), "ibkr");
    // Closing by position key is refused with a pointer to the call to use instead.
    const auto close = error_of(broker_->close_position("265598", "AAPL"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->display(), "config error: Use close_symbol_position for AAPL instead");
    const std::vector<std::optional<CoreError>> locates = {
        error_of(broker_->issue_short_locate("AAPL", 100)),
        error_of(broker_->accept_short_locate("L1")),
        error_of(broker_->decline_short_locate("L1")),
    };
    // The locate calls share one error of the HTTP kind, unlike the other refusals here, which are
    // configuration errors.
    for (const auto& error : locates) {
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, CoreError::http("Short locate not supported"));
        EXPECT_EQ(error->display(), "HTTP error: Short locate not supported");
    }
    // These calls succeed although the connection has no market data setting and no stream, so a
    // caller need not treat this backend as a special case.
    EXPECT_TRUE(broker_->subscribe_quotes({"AAPL"}));
    EXPECT_TRUE(broker_->subscribe_depth({"AAPL"}, {}));
    EXPECT_TRUE(broker_->subscribe_time_and_sale({"AAPL"}, {"MSFT"}));
    EXPECT_TRUE(broker_->request_order_history(0, 1));
}

TEST_F(IbkrOperations, AfterDisconnectEveryTwsOperationSaysSo) {
    broker_->disconnect();
    // Disconnecting twice is allowed. The flag line is logged both times, but the client is
    // dropped only by the first call, and the second finds it gone.
    broker_->disconnect();
    EXPECT_EQ(log_.count("[ibkr] disconnect: setting shutdown flag"), 2);
    EXPECT_EQ(log_.count("[ibkr] disconnect: client dropped, subscriptions will unblock"), 1);
    EXPECT_EQ(log_.count("[ibkr] disconnect: client already gone"), 1);
    // The simulator notices the closed connection a little later, so its session count is polled.
    EXPECT_TRUE(eventually([&] { return sim_->session_count() == 0; }))
        << "the TWS connection is closed";

    // The malformed id "12a" is part of the list on purpose: the check for a live client comes
    // before the id is parsed, so it gives the same error as the rest and not "Invalid order ID".
    const std::vector<std::optional<CoreError>> errors = {
        error_of(broker_->place_order(ticket("AAPL", "BUY", "MARKET", 1))),
        error_of(broker_->cancel_order("DU111", "12a")),
        error_of(broker_->search_symbol("AAPL")),
        error_of(broker_->get_instrument_info("AAPL")),
        error_of(broker_->fetch_positions()),
        error_of(broker_->fetch_open_orders()),
    };
    for (const auto& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->display(), "config error: IBKR client disconnected");
    }
    EXPECT_TRUE(broker_->switch_account("U222")) << "only records the id";
}

}  // namespace
}  // namespace velquor::ibkr

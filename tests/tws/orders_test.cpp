/*
 * Tests placing and cancelling orders against the simulator behind the loopback fixture. A table
 * of cases places one order each and compares the events on the order stream with an expected
 * trace; the other tests follow a fill into the positions and a cancel to its result. Tests that
 * read the stream subscribe first, then place an order under an id from next_order_id() and read
 * until a predicate accepts an event, so the predicate decides where the collected list ends.
 */
#include "tws_loopback.hpp"

namespace velquor::tws {
namespace {

using sim::RequestKind;

// Uses the account that the open-order checks below expect back. Market orders pass nullopt as
// `limit`, so they carry no price instead of a price of zero.
Order stock_order(std::string action, double quantity, std::string type,
                  std::optional<double> limit, std::string tif) {
    Order order;
    order.action = std::move(action);
    order.total_quantity = quantity;
    order.order_type = std::move(type);
    order.lmt_price = limit;
    order.tif = std::move(tif);
    order.account = "DU111";
    return order;
}

// Ends a read at a Filled or Cancelled status, or at an error. An OpenOrder does not end it even
// when its state is Filled, because the matching OrderStatus comes after it. Inactive does not end
// it either: a rejected order still has its Error 201 to come.
bool is_final(const OrderEvent& event) {
    if (const auto* s = std::get_if<OrderStatus>(&event)) {
        return s->status == "Filled" || s->status == "Cancelled";
    }
    return std::holds_alternative<ErrorMessage>(event);
}

// Each order's whole answer as the order stream delivers it, up to its final message.
struct PlaceCase {
    const char* name;
    std::string symbol;
    Order order;
    std::vector<std::string> trace;  // the events once the order settled
    // Runs on the simulator before the client connects. The default does nothing, so only cases
    // that need a special broker state supply one.
    std::function<void(sim::TwsSim&)> arrange = [](sim::TwsSim&) {};
};

class TwsPlaceOrder : public TwsLoopback, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(TwsPlaceOrder, OrderStreamCarriesTheOrdersAnswers) {
    const auto& c = GetParam();
    c.arrange(*sim_);
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto stream = connection->subscribe_order_updates();
    ASSERT_TRUE(stream) << stream.error().message;
    const int id = *connection->next_order_id();
    ASSERT_TRUE(connection->place_order(id, stock_contract(c.symbol), c.order));

    const auto events = read_until(*stream, [&](const OrderEvent& e) {
        // A resting order gets no final event, so waiting for one would not end the read where the
        // trace ends. The last trace entry picks the stop: LimitRests stops at the first Submitted
        // status, while MarketFills also passes through Submitted but ends in Filled and so reads
        // on to is_final.
        if (c.trace.back() == "OrderStatus Submitted") {
            const auto* s = std::get_if<OrderStatus>(&e);
            return s && s->status == "Submitted";
        }
        return is_final(e);
    });
    // A missing, extra or swapped event fails here. Events after the stopping one are not looked
    // at, such as the second report of a fill that carries the commission.
    EXPECT_EQ(describe_all(events), c.trace);
    for (const auto& e : events) {
        if (const auto* o = std::get_if<OpenOrder>(&e)) {
            EXPECT_EQ(o->order_id, id);
            EXPECT_EQ(o->contract.symbol, c.symbol);
            EXPECT_EQ(o->order.action, c.order.action);
            EXPECT_EQ(o->order.total_quantity, c.order.total_quantity);
            EXPECT_EQ(o->order.order_type, c.order.order_type);
            EXPECT_EQ(o->order.account, "DU111");
            // stock_order() sets no client id; 7 is what orders placed over this connection carry.
            EXPECT_EQ(o->order.client_id, 7);
        } else if (const auto* s = std::get_if<OrderStatus>(&e)) {
            EXPECT_EQ(s->order_id, id);
            // Checked on every status, not just the last: the cancelled order for 1 share must
            // still account for that share as filled or remaining.
            EXPECT_EQ(s->filled + s->remaining, c.order.total_quantity);
        } else if (const auto* err = std::get_if<ErrorMessage>(&e)) {
            EXPECT_EQ(err->id, id);
        }
    }
}

// Limit orders pass through PreSubmitted, while the market order starts at Submitted. A sell at
// 150.51 is one cent above the market and rests. 150.255 lies between the 0.01 ticks 150.25 and
// 150.26, so it is refused. Refused orders show only their error, except the broker's rejection,
// which reports the order Inactive first. Case names become part of the test names, so they must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwsPlaceOrder,
    ::testing::Values(
        PlaceCase{"LimitRests", "AAPL", stock_order("BUY", 100, "LMT", 150.25, "DAY"),
                  {"OpenOrder PreSubmitted", "OrderStatus PreSubmitted", "OpenOrder Submitted",
                   "OrderStatus Submitted"}},
        PlaceCase{"MarketFills", "AAPL", stock_order("SELL", 10, "MKT", std::nullopt, "GTC"),
                  {"OpenOrder Submitted", "OrderStatus Submitted", "OpenOrder Filled",
                   "OrderStatus Filled"}},
        // AAPL trades at 150.50: a buy at or above it, or a sell at or below it, fills at once.
        PlaceCase{"LimitAtTheMarketFills", "AAPL", stock_order("BUY", 100, "LMT", 150.50, "DAY"),
                  {"OpenOrder PreSubmitted", "OrderStatus PreSubmitted", "OpenOrder Submitted",
                   "OrderStatus Submitted", "OpenOrder Filled", "OrderStatus Filled"}},
        PlaceCase{"SellLimitBelowTheMarketFills", "AAPL",
                  stock_order("SELL", 10, "LMT", 150.00, "DAY"),
                  {"OpenOrder PreSubmitted", "OrderStatus PreSubmitted", "OpenOrder Submitted",
                   "OrderStatus Submitted", "OpenOrder Filled", "OrderStatus Filled"}},
        PlaceCase{"SellLimitAboveTheMarketRests", "AAPL",
                  stock_order("SELL", 10, "LMT", 150.51, "DAY"),
                  {"OpenOrder PreSubmitted", "OrderStatus PreSubmitted", "OpenOrder Submitted",
                   "OrderStatus Submitted"}},
        PlaceCase{"ImmediateOrCancelLimit", "TSLA", stock_order("BUY", 1, "LMT", 1.0, "IOC"),
                  {"OpenOrder PreSubmitted", "OrderStatus PreSubmitted", "OpenOrder Submitted",
                   "OrderStatus Submitted", "OrderStatus Cancelled"}},
        PlaceCase{"UnknownSymbol", "ZZZZ", stock_order("BUY", 1, "LMT", 1.0, "DAY"),
                  {"Error 200"}},
        PlaceCase{"PriceOffTheTickGrid", "AAPL", stock_order("BUY", 1, "LMT", 150.255, "DAY"),
                  {"Error 110"}},
        PlaceCase{"ReadOnlyApi", "AAPL", stock_order("BUY", 1, "LMT", 150.0, "DAY"),
                  {"Error 321"}, [](sim::TwsSim& s) { s.set_read_only(true); }},
        PlaceCase{"RejectedByBroker", "AAPL", stock_order("BUY", 1, "LMT", 150.0, "DAY"),
                  {"OpenOrder Inactive", "OrderStatus Inactive", "Error 201"},
                  [](sim::TwsSim& s) { s.set_reject_orders("insufficient funds"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwsLoopback, MarketFillCarriesPriceAndCommission) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto stream = connection->subscribe_order_updates();
    ASSERT_TRUE(stream);
    const int id = *connection->next_order_id();
    ASSERT_TRUE(connection->place_order(id, stock_contract("MSFT"),
                                        stock_order("BUY", 3, "MKT", std::nullopt, "DAY")));
    // The fill is reported twice: once filled, once more with the commission.
    auto events = read_until(*stream, is_final);
    const auto again = read_until(*stream, is_final);
    // Both reads go into one vector before a pointer into it is taken, because insert may
    // reallocate and leave such pointers dangling.
    events.insert(events.end(), again.begin(), again.end());
    // Later events overwrite earlier ones, so the pointers end on the last event of each kind,
    // where the commission is expected. A kind that did not arrive leaves its pointer null, which
    // the assertion after the loop catches.
    const auto* last_open = static_cast<const OpenOrder*>(nullptr);
    const auto* last_status = static_cast<const OrderStatus*>(nullptr);
    for (const auto& e : events) {
        if (const auto* o = std::get_if<OpenOrder>(&e)) last_open = o;
        if (const auto* s = std::get_if<OrderStatus>(&e)) last_status = s;
    }
    ASSERT_TRUE(last_open && last_status);
    EXPECT_EQ(last_open->state.status, "Filled");
    EXPECT_EQ(last_open->state.commission, 1.0);
    EXPECT_EQ(last_open->state.commission_currency, "USD");
    EXPECT_EQ(last_status->status, "Filled");
    EXPECT_EQ(last_status->filled, 3);
    EXPECT_EQ(last_status->remaining, 0);
    EXPECT_EQ(last_status->avg_fill_price, 410.0);

    const auto positions = connection->positions();
    ASSERT_TRUE(positions);
    // Without this flag a list with no MSFT row would pass, since the check inside the loop would
    // not run.
    bool found = false;
    for (const auto& p : *positions) {
        if (p.account == "DU111" && p.contract.symbol == "MSFT") {
            found = true;
            EXPECT_EQ(p.position, 3);
        }
    }
    EXPECT_TRUE(found) << "the fill opened a position";
}

TEST_F(TwsLoopback, CancelEndsOnWhatTwsAnswers) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    const int resting = *connection->next_order_id();
    // A buy at 140.0 is below the AAPL price of 150.50, so it rests and can be cancelled. The
    // market order below fills and serves the already-filled case.
    ASSERT_TRUE(connection->place_order(resting, stock_contract("AAPL"),
                                        stock_order("BUY", 100, "LMT", 140.0, "DAY")));
    const int filled = *connection->next_order_id();
    ASSERT_TRUE(connection->place_order(filled, stock_contract("AAPL"),
                                        stock_order("BUY", 1, "MKT", std::nullopt, "DAY")));

    struct Case {
        const char* name;
        int order_id;
        CancelEnd end;
        std::string status;
        std::optional<int> code;
    };
    // The order of the rows matters: the first cancels the resting order, so the second meets the
    // same id already cancelled.
    const Case cases[] = {
        {"working order", resting, CancelEnd::Cancelled, "Cancelled", std::nullopt},
        {"already cancelled", resting, CancelEnd::Refused, "", 10148},
        {"already filled", filled, CancelEnd::Refused, "", 10148},
        {"unknown order", 999, CancelEnd::Refused, "", 10147},
    };
    for (const auto& c : cases) {
        const auto result = connection->cancel_order(c.order_id);
        // A refusal is still a result; only a call that produced no outcome would fail here.
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        EXPECT_EQ(result->end, c.end) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        // Maps the optional error to an optional code, so a missing error, an unexpected one and a
        // wrong code all show up in one comparison.
        EXPECT_EQ(result->error ? std::optional<int>(result->error->code) : std::nullopt, c.code)
            << c.name;
    }
}

TEST_F(TwsLoopback, CancelConfirmationReachesTheOrderStreamWithError202) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto stream = connection->subscribe_order_updates();
    ASSERT_TRUE(stream);
    const int id = *connection->next_order_id();
    ASSERT_TRUE(connection->place_order(id, stock_contract("AAPL"),
                                        stock_order("SELL", 5, "LMT", 160.0, "GTC")));
    ASSERT_TRUE(connection->cancel_order(id));
    // is_final would stop at the Cancelled status, one event too early. Here the error confirms
    // the cancel instead of refusing the order.
    const auto events = read_until(*stream, [](const OrderEvent& e) {
        return std::holds_alternative<ErrorMessage>(e);
    });
    // Guards the index below: with a single event, size() - 2 would wrap around to a huge unsigned
    // value.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(describe(events[events.size() - 2]), "OrderStatus Cancelled");
    const auto& confirmation = std::get<ErrorMessage>(events.back());
    EXPECT_EQ(confirmation.code, 202);
    EXPECT_EQ(confirmation.id, id);
    const auto later = connection->open_orders();
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->empty());
}

TEST_F(TwsLoopback, CancelWithoutAnswerEndsByTimeOut) {
    sim_->set_stall(RequestKind::CancelOrder, true);
    auto o = options();
    o.cancel_timeout = 200ms;
    auto connection = Connection::connect(o);
    ASSERT_TRUE(connection);
    // No order has this id, but the stalled request gets no refusal, so only the 200 ms limit can
    // end the call. It returns a result marked TimedOut without an error, which keeps silence
    // apart from a refusal.
    const auto result = (*connection)->cancel_order(42);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->end, CancelEnd::TimedOut);
    EXPECT_FALSE(result->error);
}

}  // namespace
}  // namespace velquor::tws

// The stream transport and the stream thread against the simulator's connector over TLS.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <variant>

#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/auth.hpp"
#include "dxtrade/wire/frame.hpp"
#include "dxtrade/wire/to_events.hpp"
#include "dxtrade/ws/stream.hpp"
#include "dxtrade/ws/ws_connection.hpp"
#include "loopback_fixture.hpp"
#include "order_tickets.hpp"
#include "state/account_state.hpp"

namespace velquor::dxtrade::loopback {
namespace {

using ::velquor::testing_support::ticket;

using namespace std::chrono_literals;

// Starts from a default-built StreamFaults and lets the given function change it. The parameter is
// a plain function pointer, so only a lambda without captures converts to it; a test that needs a
// local variable has to build the struct in place.
dxsim::StreamFaults faults(void (*set)(dxsim::StreamFaults&)) {
    dxsim::StreamFaults f;
    set(f);
    return f;
}

TEST(ConnectorAddress, SchemeHostAndQuery) {
    struct Case {
        const char* base;
        const char* url_prefix;
        const char* host;
    };
    for (const Case& c : {Case{"https://trade.example.com:8443/web", "wss://trade.example.com:8443/web",
                               "trade.example.com:8443"},
                          Case{"http://127.0.0.1:9000", "ws://127.0.0.1:9000", "127.0.0.1:9000"},
                          Case{"trade.example.com/x", "trade.example.com/x", "trade.example.com"}}) {
        // The whole query is compared as text, so the order of the parameters and their encoding
        // count too: "text/x-gwt-rpc; charset=UTF-8" has to appear with %2F, %3B, + and %3D.
        EXPECT_EQ(connector_url(c.base),
                  std::string(c.url_prefix) +
                      "/client/connector?X-Atmosphere-tracking-id=0&X-Atmosphere-Framework=2.3.2-"
                      "javascript&X-Atmosphere-Transport=websocket&X-Atmosphere-TrackMessageSize="
                      "true&Content-Type=text%2Fx-gwt-rpc%3B+charset%3DUTF-8&X-atmo-protocol=true&"
                      "sessionState=dx-new&guest-mode=false");
        EXPECT_EQ(host_value(c.base), c.host);
    }
}

TEST(CloseCodeNames, RegisteredAndRanges) {
    // Plain names stand alone, while names that cover several codes carry the number. The cases
    // sit at edges: 3000 and 4999 still have a range name, 5000 is one past it and becomes Bad,
    // and 1014 is Bad although its neighbours 1015 and 1016 are not.
    const std::vector<std::pair<std::uint16_t, std::string>> cases = {
        {1000, "Normal"}, {1001, "Away"},          {1005, "Status"},        {1015, "Tls"},
        {1014, "Bad(1014)"}, {1016, "Reserved(1016)"}, {3000, "Iana(3000)"}, {4999, "Library(4999)"},
        {5000, "Bad(5000)"}};
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(close_code_name(code), name) << code;
    }
}

// Gives each test a simulator with one account and two ways to use a stream: read frames straight
// from the connection that open_stream() returns, or hand that connection to run() and look at the
// events the stream thread sent.
class StreamTest : public LoopbackTest {
  protected:
    // Logs in with an HTTP client of its own, so the session is separate from one made by
    // connect(). That HTTP client is gone once this returns; only its cookies go into the
    // handshake. Stream faults have to be set before the call. After a failed open the failure is
    // recorded and the result is null.
    std::unique_ptr<WsConnection> open_stream() {
        auto http = std::make_unique<HttpClient>();
        CookieMap cookies;
        EXPECT_TRUE(fetch_login_page(*http, base_url(), cookies).has_value());
        EXPECT_TRUE(login(*http, base_url(), options_.user, options_.password, cookies));
        auto opened = WsConnection::open(base_url(), cookie_header(cookies));
        // The streamed text is evaluated only when the expectation fails, so error() is not called
        // on a successful result.
        EXPECT_TRUE(opened.has_value()) << opened.error().display();
        return opened ? std::move(*opened) : nullptr;
    }

    // Runs the stream thread body until it ends, collecting every event.
    std::vector<BrokerEvent> run(std::unique_ptr<WsConnection> connection,
                                 std::size_t heartbeats_before_drop = 0) {
        // The thread owns the connection and the sending end, while this function keeps the
        // receiving end and collects on the test's own thread. With heartbeats_before_drop left at
        // 0 the loop ends only when recv() has nothing more to give, so the server has to end the
        // stream.
        auto [sender, receiver] = make_channel<BrokerEvent>();
        connection->set_read_timeout(50ms);
        // The lambda is mutable because its body moves the connection and the sender out of its
        // captures into run_stream.
        std::thread thread([&, c = std::move(connection), s = std::move(sender)]() mutable {
            run_stream(std::move(c), std::move(s), StreamSettings{50ms, 30s});
        });
        std::vector<BrokerEvent> events;
        std::size_t heartbeats = 0;
        while (auto event = receiver.recv()) {
            // The bool adds 0 or 1, so only Heartbeat events move the counter; other events are
            // still collected below.
            heartbeats += std::holds_alternative<event::Heartbeat>(*event);
            events.push_back(std::move(*event));
            if (heartbeats_before_drop > 0 && heartbeats == heartbeats_before_drop) {
                // Assigning an empty receiver destroys the channel's receiving end. That is the
                // thread's signal to stop; without it the join below would wait for a stream that
                // has no reason to end.
                receiver = Receiver<BrokerEvent>();
                break;
            }
        }
        // The thread has finished before the events are returned, so log lines it wrote are
        // already there when a test reads its StderrCapture.
        thread.join();
        return events;
    }

    void SetUp() override {
        // The base set-up comes first because sim() is used right after it.
        LoopbackTest::SetUp();
        sim().add_account({kAccount, true});
    }

    // A simulator whose open streams get the current account's figures every `interval`.
    void restart_with_metrics_every(std::chrono::milliseconds interval) {
        // Works on a copy, so the fixture's own options stay as they were. The account is added
        // again because the restart follows the SetUp() that added the first one; its 40,000 is
        // the buying power the figures are checked against.
        dxsim::SimOptions options = options_;
        options.metrics_interval = interval;
        restart_sim(options);
        sim().add_account({kAccount, true, 40'000});
    }

    // Reads text frames up to the last initial message, SHORT_LOCATE_DESTINATIONS.
    static void read_initial_messages(WsConnection& connection) {
        // This time-out stays on the connection after the function returns, so callers that need a
        // shorter one have to set it afterwards.
        connection.set_read_timeout(5s);  // an upper bound only
        std::string received;
        // Searching the joined text finds the marker even if it is spread over two frames. A
        // failed ASSERT leaves only this function, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        while (received.find("SHORT_LOCATE_DESTINATIONS") == std::string::npos) {
            auto frame = connection.read_frame();
            ASSERT_TRUE(frame.has_value()) << frame.error().message;
            ASSERT_EQ(frame->kind, WsFrame::Kind::Text);
            received += frame->data;
        }
    }
};

TEST_F(StreamTest, OpenStreamKeepsGettingTheCurrentAccountFigures) {
    restart_with_metrics_every(50ms);
    auto connection = open_stream();
    ASSERT_NE(connection, nullptr);
    ASSERT_NO_FATAL_FAILURE(read_initial_messages(*connection));
    // With the initial messages out of the way, each further frame has to hold exactly one message
    // with the figures. Three in a row show that they repeat and are not a late part of the start.
    for (int i = 0; i < 3; ++i) {
        auto frame = connection->read_frame();
        ASSERT_TRUE(frame.has_value()) << frame.error().message;
        ASSERT_EQ(frame->kind, WsFrame::Kind::Text);
        const ParsedFrame parsed = parse_frame(frame->data);
        ASSERT_EQ(parsed.messages.size(), 1u) << frame->data;
        const auto* metrics = std::get_if<message::AccountMetrics>(&parsed.messages[0]);
        ASSERT_NE(metrics, nullptr) << frame->data;
        EXPECT_EQ(metrics->account_id, kAccount);
        EXPECT_EQ(metrics->metrics.stock_buying_power, 40'000.0);
    }
}

TEST_F(StreamTest, GoSilentStopsThePeriodicFigures) {
    restart_with_metrics_every(20ms);
    // Set before the stream opens. This fault still lets the initial messages through, as the read
    // below needs, and silences what would follow; the `silent` fault used further down leaves out
    // the initial messages too.
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) { f.go_silent = true; }));
    auto connection = open_stream();
    ASSERT_NE(connection, nullptr);
    ASSERT_NO_FATAL_FAILURE(read_initial_messages(*connection));
    // Twenty-five intervals pass without a frame.
    connection->set_read_timeout(500ms);
    auto frame = connection->read_frame();
    ASSERT_FALSE(frame.has_value()) << frame->data;
    EXPECT_EQ(frame.error().kind, WsReadError::Kind::Timeout);
}

TEST_F(StreamTest, AMarketReachingAWorkingLimitPushesTheQuoteThenTheFill) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    auto connection = open_stream();
    ASSERT_NE(connection, nullptr);
    ASSERT_NO_FATAL_FAILURE(read_initial_messages(*connection));
    ASSERT_TRUE(client->subscribe_quotes({"AAPL"}));
    // The stream is open and its initial messages are read before this, so what is collected below
    // was caused by these calls. The market is still above the limit of 150.00, so the order rests
    // as WORKING until the price is set; an ask equal to the limit is enough to fill it.
    ASSERT_TRUE(client->place_order(ticket("AAPL", "BUY", "LIMIT", 3, 150.0)));
    sim().set_price("AAPL", 149.99);  // ask 150.00

    std::vector<std::string> seen;  // message kinds in arrival order, figures left out
    std::optional<Order> last_version;
    connection->set_read_timeout(5s);  // an upper bound only
    // Waits for both the filled order and the position. The position arrives after the fill, so
    // stopping at FILLED would leave it out of the compared sequence.
    while (!last_version || last_version->status != "FILLED" ||
           std::ranges::find(seen, "positions") == seen.end()) {
        auto frame = connection->read_frame();
        ASSERT_TRUE(frame.has_value()) << frame.error().message << " after " << seen.size();
        for (const auto& m : parse_frame(frame->data).messages) {
            if (const auto* orders = std::get_if<message::Orders>(&m)) {
                ASSERT_EQ(orders->orders.size(), 1u);
                // Each message replaces the one before, so after the loop this holds the filled
                // version whose price and quantity are checked.
                last_version = orders->orders[0];
                seen.push_back("orders " + last_version->status.value_or("?"));
            } else if (const auto* positions = std::get_if<message::Positions>(&m)) {
                ASSERT_EQ(positions->positions.size(), 1u);
                // The 3 shares bought are added to the 100 already held: 100 + 3 = 103.
                EXPECT_EQ(positions->positions[0].quantity, 103);
                seen.push_back("positions");
            } else if (std::holds_alternative<message::Quotes>(m)) {
                seen.push_back("quote");
            }
        }
    }
    // The subscription's own quote first, then the order, the quote that reaches it, its fill.
    EXPECT_EQ(seen, (std::vector<std::string>{"quote", "orders WORKING", "quote",
                                              "orders FILLED", "positions"}));
    EXPECT_EQ(last_version->limit_price, 150.0);
    EXPECT_EQ(last_version->filled_quantity, 3);
    EXPECT_EQ(last_version->average_price, 150.0);  // the ask that reached it
}

TEST_F(StreamTest, SubscribedBooksAndPrintsReachTheStateAsTheClientReadsThem) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    auto connection = open_stream();
    ASSERT_NE(connection, nullptr);
    ASSERT_NO_FATAL_FAILURE(read_initial_messages(*connection));
    ASSERT_TRUE(client->subscribe_quotes({"AAPL"}));
    ASSERT_TRUE(client->subscribe_depth({"AAPL"}, {}));
    ASSERT_TRUE(client->subscribe_time_and_sale({"AAPL"}, {}));
    // Both subscriptions are confirmed in the simulator before the price moves; a move made
    // earlier would bring no print for the loop below to wait for.
    EXPECT_EQ(sim().depth_subscriptions(), std::set<std::string>{"AAPL"});
    EXPECT_EQ(sim().time_and_sale_subscriptions(), std::set<std::string>{"AAPL"});
    sim().set_price("AAPL", 150.00);  // quoted 149.99 / 150.01, one print at 150.00

    AccountState state{AccountState::TraceSink{}};
    std::size_t books_seen = 0;
    connection->set_read_timeout(5s);  // an upper bound only
    // Ends with the frame that brings the print, so the number of books checked below covers what
    // arrived up to and including that frame.
    while (!state.tapes.contains("AAPL")) {
        auto frame = connection->read_frame();
        ASSERT_TRUE(frame.has_value()) << frame.error().message;
        for (auto& message : parse_frame(frame->data).messages) {
            for (auto& event : to_events(std::move(message))) {
                // Counted before the event is moved into the state, since its contents may not be
                // relied on afterwards.
                books_seen += std::holds_alternative<event::Depth>(event);
                state.apply(std::move(event));
            }
        }
    }
    // The book the subscription got at 189.50, then the one around the new quote; the
    // regional copies are left out by the client.
    EXPECT_EQ(books_seen, 2u);
    const event::Depth& book = state.books.at("AAPL");
    ASSERT_EQ(book.bids.size(), 12u);
    ASSERT_EQ(book.asks.size(), 12u);
    // Prices are compared with a tolerance because they are binary fractions. A missing price
    // becomes 0 and fails the check.
    EXPECT_NEAR(book.bids.front().price.value_or(0), 149.99, 1e-9);
    EXPECT_NEAR(book.asks.front().price.value_or(0), 150.01, 1e-9);
    // Best price first on both sides: bids fall strictly and asks rise strictly with the index, so
    // a price that appears twice on one side fails as well.
    for (std::size_t i = 1; i < 12; ++i) {
        EXPECT_LT(book.bids[i].price, book.bids[i - 1].price);
        EXPECT_GT(book.asks[i].price, book.asks[i - 1].price);
    }
    for (const auto& level : book.bids) {
        // A level's size has to equal the sum of its market makers' sizes; a maker without a size
        // adds 0.
        double shares = 0;
        for (const auto& maker : level.market_makers) {
            EXPECT_TRUE(maker.exchange_code.has_value());
            shares += maker.size.value_or(0);
        }
        EXPECT_EQ(level.size, shares);
    }
    ASSERT_EQ(state.tapes.at("AAPL").size(), 1u);
    const TapePrint& print = state.tapes.at("AAPL").back();
    EXPECT_EQ(print.print.price, 150.0);
    EXPECT_EQ(print.print.size, 100.0);
    EXPECT_EQ(print.print.exchange_code, "NSDQ");
    EXPECT_EQ(print.print.type, "TRADE");
    EXPECT_TRUE(print.print.time.has_value());
    // The side depends on the quote known when the print is applied. 150.00 lies between 149.99
    // and 150.01, but against the earlier quote near 189.50 it would have been below the bid, so
    // this result also proves the order of the two.
    EXPECT_EQ(print.side, PrintSide::Between);  // the new quote came first
    EXPECT_TRUE(state.price_histories.at("AAPL").from_prints());
    EXPECT_EQ(state.price_histories.at("AAPL").points().back().price, 150.0);
}

TEST_F(StreamTest, TheMarketBeatRenewsBooksAndTradesAtTheQuote) {
    // The beat runs from here on at 10 ms, so books and trades keep coming without any call to
    // set_price.
    sim().start_market_data(10ms);
    auto client = connect();
    ASSERT_NE(client, nullptr);
    auto connection = open_stream();
    ASSERT_NE(connection, nullptr);
    ASSERT_NO_FATAL_FAILURE(read_initial_messages(*connection));
    ASSERT_TRUE(client->subscribe_quotes({"MSFT"}));
    ASSERT_TRUE(client->subscribe_depth({"MSFT"}, {}));
    ASSERT_TRUE(client->subscribe_time_and_sale({"MSFT"}, {}));

    // MSFT stays marked at 415.20: bid 415.19, ask 415.21.
    AccountState state{AccountState::TraceSink{}};
    std::vector<event::Depth> books;
    connection->set_read_timeout(5s);  // an upper bound only
    while (books.size() < 4 || !state.tapes.contains("MSFT") || state.tapes.at("MSFT").size() < 8) {
    while (books.size() < 4 || !state.tapes.contains("MSFT") ||
           state.tapes.at("MSFT").size() < 8) {
        auto frame = connection->read_frame();
        ASSERT_TRUE(frame.has_value()) << frame.error().message;
        for (auto& message : parse_frame(frame->data).messages) {
            for (auto& event : to_events(std::move(message))) {
                if (const auto* depth = std::get_if<event::Depth>(&event)) {
                    // A copy is kept because the event itself is moved into the state just below,
                    // and each book is later compared with the one before it.
                    books.push_back(*depth);
                }
                state.apply(std::move(event));
            }
        }
    }
    for (std::size_t i = 1; i < books.size(); ++i) {
        // The best prices stay at 415.19 and 415.21, so the difference between two neighbouring
        // books has to lie elsewhere in them. The loop starts at 1 because the first book has none
        // before it.
        EXPECT_NE(books[i], books[i - 1]) << "a book went out again unchanged, " << i;
        ASSERT_EQ(books[i].bids.size(), 12u);
        EXPECT_NEAR(books[i].bids.front().price.value_or(0), 415.19, 1e-9);
        EXPECT_NEAR(books[i].asks.front().price.value_or(0), 415.21, 1e-9);
    }
    std::set<PrintSide> sides;
    for (const TapePrint& print : state.tapes.at("MSFT")) {
        const double price = print.print.price.value_or(0);
        // Works out the side from the price alone: 415.21 is at the ask, 415.19 is at the bid, and
        // anything else, such as 415.20, counts as between. This holds for every print only
        // because the quote does not move during the test.
        const PrintSide expected = std::fabs(price - 415.21) < 1e-9   ? PrintSide::AtOrAboveAsk
                                   : std::fabs(price - 415.19) < 1e-9 ? PrintSide::AtOrBelowBid
                                                                       : PrintSide::Between;
        EXPECT_EQ(print.side, expected) << price;
        EXPECT_TRUE(print.print.exchange_code.has_value());
        EXPECT_GT(print.print.size.value_or(0), 0);
        sides.insert(print.side);
    }
    EXPECT_FALSE(sides.contains(PrintSide::Unknown));
    }
}

TEST_F(StreamTest, CookieWithLineFeedFailsBeforeConnecting) {
    // The count is compared again after the failed open. An unchanged number shows that the cookie
    // was rejected locally, before any connection; a raw line feed would otherwise end the Cookie
    // header line early.
    const auto before = sim().accepted_connections();
    auto opened = WsConnection::open(base_url(), "JSESSIONID=a\nb");
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().message.starts_with("Failed to build WS request: "))
        << opened.error().message;
    EXPECT_EQ(sim().accepted_connections(), before);
}

TEST_F(StreamTest, HandshakeLogHidesTheCookieAndTimedOutReadsLoseNothing) {
    // Capturing starts before open_stream(), so the login's log lines are searched for cookie
    // values as well as the handshake's.
    StderrCapture capture;
    auto connection = open_stream();
    ASSERT_NE(connection, nullptr);
    connection->set_read_timeout(1ms);
    std::string received;
    int timeouts = 0;
    // At 1 ms a read, many reads give up while data is still on its way, and the text must still
    // come out complete. The cap of 20,000 time-outs, at least some 20 seconds of waiting, keeps a
    // lost message from looping forever.
    while (received.find("SHORT_LOCATE_DESTINATIONS") == std::string::npos && timeouts < 20000) {
        auto frame = connection->read_frame();
        if (!frame) {
            ASSERT_EQ(frame.error().kind, WsReadError::Kind::Timeout) << frame.error().message;
            ++timeouts;
            continue;
        }
        ASSERT_EQ(frame->kind, WsFrame::Kind::Text);
        received += frame->data;
    }
    std::size_t at = 0;
    for (const char* type : {"\"ACCOUNTS\"", "\"ACCOUNT_METRICS\"", "\"POSITIONS\"", "\"ORDERS\"",
                             "\"USER_SETTINGS\"", "\"VEDE_DEFAULT_BROKERAGE_ROUTING\"",
                             "\"SHORT_LOCATE_DESTINATIONS\""}) {
        // Each search starts where the last type was found, so the types have to appear in this
        // order. Once one is missing, `at` is npos and the remaining searches fail too.
        at = received.find(type, at);
        EXPECT_NE(at, std::string::npos) << type;
    }
    const auto tx = lines_containing(capture.text(), "[wire/ws-handshake-tx]");
    ASSERT_EQ(tx.size(), 1u);
    // The port is left open because it differs between runs. The next check ties the redacted
    // cookie to its place between the Host and Origin headers.
    EXPECT_NE(tx[0].find("headers=[Host=127.0.0.1:"), std::string::npos) << tx[0];
    EXPECT_NE(tx[0].find(", Cookie=<redacted>, Origin=" + base_url() +
                         ", Connection=Upgrade, Upgrade=websocket, Sec-WebSocket-Version=13, "
                         "Sec-WebSocket-Key="),
              std::string::npos)
        << tx[0];
    for (const auto& value : sim().issued_cookie_values()) {
        EXPECT_EQ(capture.text().find(value), std::string::npos);
    }
    EXPECT_EQ(lines_containing(capture.text(), "[wire/ws-handshake] status=101").size(), 1u);
}

TEST_F(StreamTest, SilentServerGivesHeartbeatsUntilTheReceiverGoes) {
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) { f.silent = true; }));
    StderrCapture capture;
    // The server sends nothing at all, so the three events are the three heartbeats after which
    // run() drops the receiver. One initial message would make the count wrong.
    const auto events = run(open_stream(), 3);
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) {
        EXPECT_TRUE(std::holds_alternative<event::Heartbeat>(event)) << "no StreamEnded either";
    }
    const std::string text = capture.text();
    // The thread finds the channel gone at a read time-out, and this ending has its own log lines
    // instead of the usual "stream EXIT".
    EXPECT_EQ(lines_containing(text, "[ws/diag] CHANNEL_DISCONNECTED_ON_TIMEOUT").size(), 1u);
    EXPECT_EQ(lines_containing(text, "reason=channel_disconnected_on_timeout").size(), 1u);
    EXPECT_TRUE(lines_containing(text, "stream EXIT").empty());
}

// An idle stream's only frames are the Atmosphere heartbeats: they carry no update, yet they
// are what tells a live server from a dead connection, unlike our own read time-outs.
TEST_F(StreamTest, HeartbeatFramesSayTheStreamLivesAndAStalledStreamSaysNothing) {
    dxsim::SimOptions options = options_;
    // Without periodic figures the heartbeat frames are the only regular traffic, so each
    // StreamAlive counted later can be put down to them.
    options.metrics_interval = 0ms;
    options.heartbeat_interval = 100ms;
    restart_sim(options);
    sim().add_account({kAccount, true});

    auto [sender, receiver] = make_channel<BrokerEvent>();
    auto connection = open_stream();
    ASSERT_NE(connection, nullptr);
    connection->set_read_timeout(50ms);
    // The thread is started here and not through run(), because the test has to stall the
    // simulator while the stream is still being read.
    std::thread thread([c = std::move(connection), s = std::move(sender)]() mutable {
        run_stream(std::move(c), std::move(s), StreamSettings{50ms, 30s});
    });
    // Counts what the next `heartbeats` idle reads bring besides them.
    const auto alive_during = [&receiver](int heartbeats) {
        int alive = 0;
        while (heartbeats > 0) {
            auto event = receiver.recv();
            if (!event) {
                // ADD_FAILURE and an explicit return stand in for ASSERT here, since a fatal
                // assertion cannot be used in a function that returns a value.
                ADD_FAILURE() << "the stream ended";
                return alive;
            }
            heartbeats -= std::holds_alternative<event::Heartbeat>(*event);
            alive += std::holds_alternative<event::StreamAlive>(*event);
            EXPECT_FALSE(std::holds_alternative<event::StreamEnded>(*event));
        }
        return alive;
    };
    // Twelve idle reads of 50 ms take at least 600 ms, room for about six frames at one every 100
    // ms. Asking for three leaves slack for a slow machine.
    EXPECT_GE(alive_during(12), 3) << "about one heartbeat frame every 100 ms";

    sim().stall_streams();
    (void)alive_during(4);  // a frame already under way may still arrive
    // The same 600 ms that would bring about six heartbeat frames on a live stream must bring none
    // now.
    EXPECT_EQ(alive_during(12), 0) << "a stalled stream sends no heartbeat either";

    // The stalled server will not end the stream, so dropping the receiver is what lets the thread
    // finish and the join return.
    receiver = Receiver<BrokerEvent>();
    thread.join();
}

TEST_F(StreamTest, ServerCloseWritesTheEndingLinesInOrder) {
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) { f.close_code = 1001; f.close_reason = "maintenance"; f.ping = true; }));
    StderrCapture capture;
    const auto events = run(open_stream());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(),
              BrokerEvent(event::StreamEnded{"server closed the stream (code=Away reason=maintenance)"}));
    const std::string text = capture.text();
    const std::vector<std::string> expected = {
        "[ws/diag] WS_PING received ping#1 session_age=0s pong_sent=true",
        "[ws/diag] DISCONNECT_CAUSE=server_close_frame code=Away reason=maintenance",
        "[ws/diag] DISCONNECT_SERVER_CLOSE session_age=",
        "[ws/diag] stream EXIT reason=server_close_frame session_age=",
        "[wire/ws-tx] opcode=Close len=0 local_initiated reason=stream_exit/server_close_frame"};
    // Each search begins at the previous hit, so a line written too early is not found and the
    // test fails. The session ages are cut off after "=" because they depend on timing.
    std::size_t at = 0;
    for (const auto& line : expected) {
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
    // The logged payload "code=Away reason=maintenance" is 28 bytes.
    EXPECT_EQ(lines_containing(text, "[wire/ws-rx] opcode=Close len=28 text=code=Away "
                                     "reason=maintenance").size(),
              1u);
}

// Proxies and loaded servers cut TCP right after their Close, without the closing handshake
// or a TLS close_notify: the Close's code and reason still end the stream.
TEST_F(StreamTest, ACloseFollowedByACutTcpConnectionStillEndsAsServerClose) {
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) {
        f.close_code = 1008;
        f.close_reason = "stale session";
        f.cut_after_close = true;
    }));
    StderrCapture capture;
    const auto events = run(open_stream());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), BrokerEvent(event::StreamEnded{
                                 "server closed the stream (code=Policy reason=stale session)"}));
    const std::string text = capture.text();
    EXPECT_EQ(lines_containing(text, "[ws/diag] DISCONNECT_CAUSE=server_close_frame code=Policy "
                                     "reason=stale session").size(),
              1u)
        << text;
    // The cut connection must not be logged as a second cause that hides the server's own code and
    // reason.
    EXPECT_TRUE(lines_containing(text, "DISCONNECT_CAUSE=read_error").empty()) << text;
    EXPECT_EQ(lines_containing(text, "[ws/diag] stream EXIT reason=server_close_frame").size(), 1u);
}

// After the Close has been read, the next read says the connection closed normally; only a
// read after that is one on a closed connection.
TEST_F(StreamTest, ReadsAfterACloseReportClosedThenAlreadyClosed) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "closing handshake");
        // Built in place by a lambda called at once, because faults() takes no lambda that
        // captures and this one needs `cut`.
        sim().set_stream_faults([&] {
            dxsim::StreamFaults f;
            f.close_code = 1001;
            f.close_reason = "maintenance";
            f.cut_after_close = cut;
            return f;
        }());
        auto connection = open_stream();
        ASSERT_NE(connection, nullptr);
        ASSERT_NO_FATAL_FAILURE(read_initial_messages(*connection));
        auto frame = connection->read_frame();
        // Text frames may still come between the initial messages and the Close; they are skipped
        // so that the checks below start at the first other frame or error.
        while (frame && frame->kind == WsFrame::Kind::Text) {
            frame = connection->read_frame();
        }
        ASSERT_TRUE(frame.has_value()) << frame.error().category() << " " << frame.error().message;
        ASSERT_EQ(frame->kind, WsFrame::Kind::Close);
        EXPECT_EQ(frame->close, (WsCloseFrame{1001, "maintenance"}));
        const auto first = connection->read_frame();
        ASSERT_FALSE(first.has_value());
        EXPECT_EQ(first.error().category(), "ConnectionClosed");
        const auto second = connection->read_frame();
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().category(), "AlreadyClosed");
    }
}

// Initial messages packed into one frame, split across frames, or preceded by unreadable pieces.
TEST_F(StreamTest, FramingFaultsStillDeliverEveryReadableMessage) {
    struct Case {
        const char* name;
        dxsim::StreamFaults setup;
        const char* failure_line;  // nullptr: none expected
    };
    // Each case also sets a close code, which ends the stream by itself and so lets run() return.
    const Case cases[] = {
        {"packed", faults([](dxsim::StreamFaults& f) { f.close_code = 1000; f.pack_messages = true; }), nullptr},
        {"split", faults([](dxsim::StreamFaults& f) { f.close_code = 1000; f.split_message = true; }), "[ws] Failed to parse envelope"},
        {"malformed", faults([](dxsim::StreamFaults& f) { f.close_code = 1000; f.malformed = true; }), "[ws] Non-JSON frame part (5 chars): hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().set_stream_faults(c.setup);
        StderrCapture capture;
        const auto events = run(open_stream());
        bool accounts = false, settings = false, destinations = false, metrics = false;
        for (const auto& event : events) {
            accounts |= std::holds_alternative<event::Accounts>(event);
            metrics |= std::holds_alternative<event::AccountMetrics>(event);
            settings |= std::holds_alternative<event::UserSettings>(event);
            destinations |= std::holds_alternative<event::ShortLocateDestinations>(event);
        }
        EXPECT_TRUE(accounts && settings && destinations);
        // Only the split case loses the account figures: each frame is parsed on its own, so
        // neither half of a message cut across two frames can be read. The messages around it
        // still arrive.
        EXPECT_EQ(metrics, std::string(c.name) != "split");
        if (c.failure_line != nullptr) {
            EXPECT_FALSE(lines_containing(capture.text(), c.failure_line).empty())
                << capture.text();
        }
        if (std::string(c.name) == "packed") {
            const auto top = lines_containing(capture.text(), "DISCONNECT_SERVER_CLOSE");
            ASSERT_EQ(top.size(), 1u);
            // One tracking-id frame without messages, then seven messages from one frame.
            EXPECT_NE(top[0].find("msgs=8 "), std::string::npos) << top[0];
        }
    }
}

// A server that sends its Close and then neither answers the closing handshake nor ends TCP:
// the stream still ends at once with the Close's code and reason.
TEST_F(StreamTest, ACloseOnAConnectionKeptOpenStillEndsTheStream) {
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) {
        f.close_code = 1001;
        f.close_reason = "draining";
        f.close_keep_open = true;
    }));
    StderrCapture capture;
    // That run() returns at all is part of the test: the server leaves the connection open, so the
    // thread has to stop on the Close itself.
    const auto events = run(open_stream());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), BrokerEvent(event::StreamEnded{
                                 "server closed the stream (code=Away reason=draining)"}));
    EXPECT_EQ(lines_containing(capture.text(), "[ws/diag] stream EXIT reason=server_close_frame")
                  .size(),
              1u);
}

// A message whose bytes stop halfway for longer than several read time-outs arrives whole
// once the rest comes; the time-outs in between are heartbeats.
TEST_F(StreamTest, AFrameStalledHalfwayArrivesWholeAfterHeartbeats) {
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) {
        // 400 ms is eight read time-outs of 50 ms. The check below asks for only two heartbeats,
        // so uneven timing does not break it.
        f.stall_mid_frame = 400ms;
        f.close_code = 1000;
    }));
    StderrCapture capture;
    const auto events = run(open_stream());
    std::size_t destinations = 0;
    std::size_t heartbeats_between = 0;
    for (const auto& event : events) {
        destinations += std::holds_alternative<event::ShortLocateDestinations>(event);
        // Destinations is updated first, so the value 1 means the initial message has come and its
        // stalled copy has not. Heartbeats outside that gap are not counted.
        heartbeats_between += destinations == 1 && std::holds_alternative<event::Heartbeat>(event);
    }
    EXPECT_EQ(destinations, 2u);  // the initial message, then its stalled copy
    EXPECT_GE(heartbeats_between, 2u);
    // No half message may reach the parser: a read that times out keeps the bytes it already has
    // for the next one.
    EXPECT_TRUE(lines_containing(capture.text(), "Failed to parse envelope").empty());
    EXPECT_TRUE(std::holds_alternative<event::StreamEnded>(events.back()));
}

// The message size limit is ours and explicit: one byte over it ends the stream with a read
// error that says so, and the trader is told.
TEST_F(StreamTest, AMessageOverTheSizeLimitEndsTheStreamWithAClearError) {
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) {
        // 16,777,216 bytes is 16 × 1024 × 1024, so this message has 16,777,217 bytes and is the
        // smallest that must be refused.
        f.oversized_message = kMaxWsMessageBytes + 1;
    }));
    StderrCapture capture;
    const auto events = run(open_stream());
    ASSERT_FALSE(events.empty());
    const auto* ended = std::get_if<event::StreamEnded>(&events.back());
    ASSERT_NE(ended, nullptr);
    // The same words appear twice because the reason joins the error's category and its message,
    // and for this error both have the same text, as the log line below shows.
    EXPECT_EQ(ended->reason, "read error (message larger than the limit of 16777216 bytes: "
                             "message larger than the limit of 16777216 bytes)");
    const auto cause = lines_containing(capture.text(), "DISCONNECT_CAUSE=read_error");
    ASSERT_EQ(cause.size(), 1u) << capture.text();
    EXPECT_TRUE(cause[0].ends_with(
        "[ws/diag] DISCONNECT_CAUSE=read_error category=message larger than the limit of "
        "16777216 bytes err=message larger than the limit of 16777216 bytes"))
        << cause[0];
}

// The 101 answer's Set-Cookie values are secrets like every other cookie value.
TEST_F(StreamTest, HandshakeAnswerLineRedactsSetCookie) {
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) {
        f.upgrade_set_cookie = "AWSALB=sticky-7f3e9; Path=/";
    }));
    StderrCapture capture;
    // The connection is closed again at once, since only the log lines of its handshake are
    // needed.
    ASSERT_NE(open_stream(), nullptr);
    const auto rx = lines_containing(capture.text(), "[wire/ws-handshake] status=101");
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_NE(rx[0].find("Set-Cookie=<redacted>"), std::string::npos) << rx[0];
    EXPECT_EQ(capture.text().find("sticky-7f3e9"), std::string::npos);
}

// A redirect of the handshake may name any host: the session cookie goes only to its own.
TEST_F(StreamTest, HandshakeRedirectSendsTheCookieOnlyToItsOwnHost) {
    const TestCertificates* certificates = test_certificates();
    ASSERT_NE(certificates, nullptr);
    dxsim::SimOptions other_options;
    // A second loopback address makes this another host on the same machine. It serves TLS as
    // well, so the redirect is not refused as a step down to plain text.
    other_options.host = "127.0.0.2";
    other_options.tls = dxsim::TlsFiles{certificates->server_cert_file.string(),
                                        certificates->server_key_file.string()};
    auto other = dxsim::DxTradeSim::start(other_options);
    ASSERT_TRUE(other.has_value()) << other.error();
    const std::string connector = connector_url(base_url());
    // Keeps the path and query only, so the same connector address can be put behind the other
    // simulator's base URL or be used alone as a redirect to the same host.
    const std::string other_connector = connector.substr(connector.find("/client"));
    StderrCapture capture;
    // Logs in by hand instead of through open_stream(): the first open is meant to fail, and both
    // opens use the same cookies.
    auto http = std::make_unique<HttpClient>();
    CookieMap cookies;
    ASSERT_TRUE(fetch_login_page(*http, base_url(), cookies).has_value());
    ASSERT_TRUE(login(*http, base_url(), options_.user, options_.password, cookies));

    // To 127.0.0.2: no Cookie header there (it answers 401 without a session).
    sim().set_fault("/client/connector",
                    [&] {
                        auto f = dxsim::Fault::redirect((*other)->base_url() + other_connector);
                        f.times = 1;
                        return f;
                    }());
    const auto elsewhere = WsConnection::open(base_url(), cookie_header(cookies));
    ASSERT_FALSE(elsewhere.has_value());
    const auto at_other = (*other)->requests_to("/client/connector");
    ASSERT_EQ(at_other.size(), 1u);
    EXPECT_FALSE(at_other[0].header("Cookie").has_value());
    const auto tx = lines_containing(capture.text(), "[wire/ws-handshake-tx]");
    // One log line for each handshake request: the first to the session's own host with the cookie
    // redacted, the second to the other host without a Cookie header at all.
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_NE(tx[0].find("Cookie=<redacted>"), std::string::npos) << tx[0];
    EXPECT_EQ(tx[1].find("Cookie="), std::string::npos) << tx[1];

    // Back on its own host (a path): the cookie goes along and the stream opens.
    sim().set_fault("/client/connector",
                    [&] {
                        auto f = dxsim::Fault::redirect(other_connector);
                        // The target is the very path that carries the fault, so it may apply only
                        // once; the followed request then reaches the real connector. A lasting
                        // fault would redirect it again.
                        f.times = 1;
                        return f;
                    }());
    const auto home = WsConnection::open(base_url(), cookie_header(cookies));
    EXPECT_TRUE(home.has_value()) << home.error().display();
}

TEST_F(StreamTest, HandshakeRedirectFromTlsToPlainTextIsRefused) {
    sim().set_fault("/client/connector",
                    dxsim::Fault::redirect("ws://127.0.0.1:9/client/connector"));
    auto http = std::make_unique<HttpClient>();
    CookieMap cookies;
    ASSERT_TRUE(fetch_login_page(*http, base_url(), cookies).has_value());
    ASSERT_TRUE(login(*http, base_url(), options_.user, options_.password, cookies));
    const auto opened = WsConnection::open(base_url(), cookie_header(cookies));
    ASSERT_FALSE(opened.has_value());
    // The refusal names the target address, so the log reader can see where the server wanted to
    // send the client.
    EXPECT_EQ(opened.error().display(),
              "WebSocket error: redirect from TLS to plain text refused: "
              "ws://127.0.0.1:9/client/connector");
}

// A server whose certificate names another host is refused before anything is sent.
TEST_F(StreamTest, ACertificateForAnotherHostIsRefused) {
    std::string url = base_url();
    url.replace(url.find("127.0.0.1"), 9, "localhost");
    // Requests are counted and not connections, because the certificate can only be checked once a
    // connection exists. An unchanged count shows that the handshake request with its cookie was
    // not sent.
    const auto before = sim().requests().size();
    const auto opened = WsConnection::open(url, "JSESSIONID=x");
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().display().find("certificate verify failed"), std::string::npos)
        << opened.error().display();
    EXPECT_EQ(sim().requests().size(), before);
}

}  // namespace
}  // namespace velquor::dxtrade::loopback

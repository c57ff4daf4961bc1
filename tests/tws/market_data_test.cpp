// The market-data requests on the wire and their answers routed to the subscriber, against a
// hand-scripted TWS; and the positions subscription that stays open.

#include <atomic>
#include <mutex>

#include "scripted_tws.hpp"
#include "tws_loopback.hpp"

namespace velquor::tws {
namespace {

// Polls a condition that another thread fulfils. The condition is tested before the deadline, so
// one that already holds returns true without sleeping; a time-out returns false and leaves the
// failure to the caller's assertion.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Every time-out is kPatience, so a slow machine does not fail a test before the test's own waits
// would.
ConnectOptions scripted_options(std::uint16_t port) {
    ConnectOptions o;
    o.port = port;
    o.client_id = 7;
    o.connect_timeout = kPatience;
    o.ready_timeout = kPatience;
    o.request_timeout = kPatience;
    return o;
}

// Plays the server's half of the handshake: 17 raw bytes from the client, then the version and
// time, then the client's start message (71), answered with the account list (15) and the next
// order id (9). False means the client went away, and the script must stop.
bool open_session(ScriptPeer& peer) {
    if (!peer.read_raw(17)) {
        return false;
    }
    peer.send({"178", "20250101 12:00:00 EST"});
    if (!peer.await_message("71")) {
        return false;
    }
    peer.send({"15", "1", "DU111"});
    peer.send({"9", "1", "1"});
    return true;
}

// The contract id and primary exchange are filled in so that their places in the encoded requests
// can be checked.
Contract aapl() {
    Contract c = stock_contract("AAPL");
    c.con_id = 265598;
    c.primary_exchange = "NASDAQ";
    return c;
}

// Every message the script reads, for the test to compare after the session.
struct Recorded {
    std::mutex mutex;
    std::vector<std::vector<std::string>> messages;

    void add(std::vector<std::string> fields) {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(fields));
    }
    // Returns a copy made under the lock, so the test can compare it while the script's thread may
    // still be adding.
    std::vector<std::vector<std::string>> all() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

std::vector<std::string> fields(std::initializer_list<std::string> list) { return list; }

// Compares whole requests, empty fields included, since TWS reads fields by position and one too
// many or too few would shift the rest.
TEST(TwsMarketData, RequestsGoOutFieldByField) {
    Recorded recorded;
    ScriptedTws server([&](ScriptPeer& peer) {
        if (!open_session(peer)) {
            return;
        }
        // Seven is one data-type request plus a request and a cancel for each of quotes, depth and
        // trades. A new call in the test needs this count, the wait below and the expected table
        // changed together.
        for (int k = 0; k < 7; ++k) {
            auto message = peer.read_message();
            if (!message) {
                return;
            }
            recorded.add(std::move(*message));
        }
    });
    auto connection = Connection::connect(scripted_options(server.port()));
    ASSERT_TRUE(connection) << connection.error().message;
    auto& c = **connection;
    ASSERT_TRUE(c.request_market_data_type(MarketDataKind::Delayed));
    const auto quotes = c.request_market_data(aapl());
    ASSERT_TRUE(quotes);
    c.cancel_market_data(*quotes);
    const auto depth = c.request_market_depth(aapl(), 10, true);
    ASSERT_TRUE(depth);
    c.cancel_market_depth(*depth, true);
    const auto trades = c.request_tick_by_tick(aapl(), "Last");
    ASSERT_TRUE(trades);
    c.cancel_tick_by_tick(*trades);
    // The script records on its own thread, so the comparison has to wait until it has caught up.
    ASSERT_TRUE(eventually([&] { return recorded.all().size() == 7; }));

    const auto q = std::to_string(*quotes), d = std::to_string(*depth), t = std::to_string(*trades);
    // Quote and depth messages carry a version before the id, so the id is their third field; the
    // tick-by-tick pair (97 and 98) has no version and the id comes second. The depth request ends
    // with the 10 rows and the smart-depth flag as 1, and its cancel repeats that flag.
    const std::vector<std::vector<std::string>> expected = {
        fields({"59", "1", "3"}),
        fields({"1", "11", q, "265598", "AAPL", "STK", "", "0.0", "", "", "SMART", "NASDAQ", "USD",
                "", "", "0", "", "0", "0", ""}),
        fields({"2", "2", q}),
        fields({"10", "5", d, "265598", "AAPL", "STK", "", "0.0", "", "", "SMART", "NASDAQ",
                "USD", "", "", "10", "1", ""}),
        fields({"11", "1", d, "1"}),
        fields({"97", t, "265598", "AAPL", "STK", "", "0.0", "", "", "SMART", "NASDAQ", "USD", "",
                "", "Last", "0", "0"}),
        fields({"98", t}),
    };
    EXPECT_EQ(recorded.all(), expected);
    EXPECT_NE(*quotes, *depth) << "every request takes its own id";
    c.close();
}

// The script sends fifteen messages, of which ten must reach the subscriber in wire order. The
// other five are dropped: two kinds that are not used, a tick-by-tick message of type 3, a price
// for an unknown id and a depth row with operation 7.
TEST(TwsMarketData, AnswersReachTheSubscriberAndLateOnesAreDropped) {
    ScriptedTws server([&](ScriptPeer& peer) {
        if (!open_session(peer)) {
            return;
        }
        std::string q, d, t;  // the ids as the requests carry them
        // Nothing is sent until all three ids are known, whatever order the requests come in, as
        // each answer must name the id of its request.
        while (q.empty() || d.empty() || t.empty()) {
            const auto m = peer.read_message();
            if (!m) {
                return;
            }
            if (m->front() == "1") q = m->at(2);
            if (m->front() == "10") d = m->at(2);
            if (m->front() == "97") t = m->at(1);
        }
        peer.send({"81", q, "0.01", "a6", "3"});  // tickReqParams: not used
        peer.send({"58", "1", q, "3"});
        peer.send({"4", "2", q, "10167",
                   "Requested market data is not subscribed. Displaying delayed market data.", ""});
        peer.send({"1", "6", q, "66", "150.2", "100", "0"});
        // The empty size must arrive as nullopt, not as 0, and the price of -1 is passed on
        // unchanged.
        peer.send({"1", "6", q, "1", "-1.00", "", "1"});  // recorded from a real TWS
        peer.send({"2", "6", q, "74", "123456"});
        peer.send({"46", "6", q, "88", "1736951400"});
        peer.send({"45", "6", q, "49", "0"});  // halted: not used
        peer.send({"13", "1", d, "0", "IEX", "0", "1", "235.84", "300", "1", ""});
        // Message 12 has no market-maker field, unlike 13 above, so its row is expected with an
        // empty name.
        peer.send({"12", "1", d, "0", "0", "0", "236.09", "200"});
        peer.send({"99", t, "1", "1736951400", "150.26", "100", "0", "NASDAQ", ""});
        peer.send({"99", t, "3", "1736951400", "150.25", "150.27", "300", "200", "0"});
        peer.send({"1", "6", "1999999999", "1", "1.0", "1", "0"});  // nobody asked for this id
        peer.send({"13", "1", d, "0", "IEX", "7", "1", "1", "1", "1"});  // an unknown operation
        // Sent after the three dropped messages: when it arrives directly behind the trade, they
        // are known to have been skipped.
        peer.send({"4", "2", d, "10092", "Deep market data is not supported", ""});
    });
    auto connection = Connection::connect(scripted_options(server.port()));
    ASSERT_TRUE(connection) << connection.error().message;
    auto& c = **connection;
    // Subscribed before the first request, so that no answer can come before there is someone to
    // receive it.
    auto messages = c.subscribe_market_data();
    ASSERT_TRUE(messages);
    const int quotes_id = *c.request_market_data(aapl());
    const int depth_id = *c.request_market_depth(aapl(), 5, true);
    const int trades_id = *c.request_tick_by_tick(aapl(), "Last");

    const std::vector<MarketMessage> expected = {
        MarketDataTypeNote{quotes_id, 3},
        ErrorMessage{quotes_id, 10167,
                     "Requested market data is not subscribed. Displaying delayed market data.", ""},
        TickPrice{quotes_id, 66, 150.2, 100, 0},
        TickPrice{quotes_id, 1, -1, std::nullopt, 1},
        TickSize{quotes_id, 74, 123456},
        TickString{quotes_id, 88, "1736951400"},
        DepthRow{depth_id, 0, "IEX", 0, 1, 235.84, 300},
        DepthRow{depth_id, 0, "", 0, 0, 236.09, 200},
        TickByTickTrade{trades_id, 1736951400, 150.26, 100, 0, "NASDAQ", ""},
        ErrorMessage{depth_id, 10092, "Deep market data is not supported", ""},
    };
    for (const auto& want : expected) {
        const auto got = messages->next_for(kPatience);
        ASSERT_TRUE(got) << "message " << want.index() << " never came";
        EXPECT_EQ(*got, want);
    }
    // The nudge queues behind whatever is still waiting, so receiving it first shows that no
    // unexpected message was delivered.
    c.nudge_market_data();
    const auto nudge = messages->next_for(kPatience);
    ASSERT_TRUE(nudge);
    EXPECT_TRUE(std::holds_alternative<MarketDataNudge>(*nudge)) << "nothing else was left over";
    c.close();
    EXPECT_FALSE(messages->next_for(kPatience)) << "the subscription ends with the connection";
    // An empty next_for could also be a time-out; ended() tells the two apart.
    EXPECT_TRUE(messages->ended());
}

// One positions request has to serve both reads. The script answers it with 100 shares, holds the
// update back until the test has seen them, then sends 40 on the same subscription. The atomics
// are shared between the script's thread and the test's.
TEST(TwsMarketData, PositionsStayCurrentWithoutAskingAgain) {
    std::atomic<bool> cancelled{false};
    std::atomic<int> position_requests{0};
    std::atomic<bool> send_fill{false};
    ScriptedTws server([&](ScriptPeer& peer) {
        if (!open_session(peer)) {
            return;
        }
        // Only the quantity varies, so the second row names the same account and contract and must
        // replace the first, not add to it.
        auto row = [](const std::string& quantity) {
            return std::vector<std::string>{"61", "3", "DU111", "265598", "AAPL", "STK", "",
                                            "0.0", "", "", "NASDAQ", "USD", "AAPL", "NMS",
                                            quantity, "150.5"};
        };
        while (auto message = peer.read_message()) {
            if (message->front() == "61") {
                ++position_requests;
                peer.send(row("100"));
                // Marks the end of the initial table; the row sent later comes without such an end
                // and must still count.
                peer.send({"62", "1"});
                // Without this wait the 40 could overtake the first read, and the check for 100
                // would fail at random.
                while (!send_fill) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                peer.send(row("40"));  // a SELL 60 filled
            } else if (message->front() == "64") {
                cancelled = true;
            }
        }
    });
    auto connection = Connection::connect(scripted_options(server.port()));
    ASSERT_TRUE(connection) << connection.error().message;
    auto& c = **connection;
    std::atomic<int> heard{0};
    c.set_positions_listener([&] { ++heard; });

    const auto first = c.positions();
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->front().position, 100);

    send_fill = true;
    // Once the listener has been called, the table must already hold the new row, because the next
    // positions() call reads it straight away.
    ASSERT_TRUE(eventually([&] { return heard == 1; })) << "the listener hears the update";
    const auto second = c.positions();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ(second->front().position, 40) << "one row per account and contract";
    // A second request would show here as 2, even if the quantity came out right.
    EXPECT_EQ(position_requests, 1) << "served from the open subscription";
    EXPECT_FALSE(cancelled);
    c.close();
}

}  // namespace
}  // namespace velquor::tws

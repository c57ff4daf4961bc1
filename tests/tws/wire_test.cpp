// The client against a hand-scripted TWS, for what the simulator never sends: versions outside
// the window, undecodable or unknown messages, broken frames, order messages before "ready".

#include <mutex>

#include "scripted_tws.hpp"
#include "tws/messages.hpp"
#include "tws_loopback.hpp"

namespace velquor::tws {
namespace {

using namespace std::string_literals;

// Only the port varies between scripts; the host and the cancel time-out keep the defaults of
// ConnectOptions. Client id 7 is relied on below: it is a field of the expected startApi message
// and the owner of the order that pushes the next order id up.
ConnectOptions scripted_options(std::uint16_t port) {
    ConnectOptions o;
    o.port = port;
    o.client_id = 7;
    o.connect_timeout = kPatience;
    o.ready_timeout = kPatience;
    o.request_timeout = kPatience;
    return o;
}

// The reply to the handshake, then startApi read and the two messages that make a session
// ready.
bool open_session(ScriptPeer& peer, const std::string& version = "178") {
    // 17 bytes are the whole greeting: "API" and its zero byte (4), a length (4) and "v176..178"
    // (9). It must be consumed first, since it does not start with a length as the later messages
    // do.
    if (!peer.read_raw(17)) {
        return false;
    }
    peer.send({version, "20250101 12:00:00 EST"});
    if (!peer.await_message("71")) {
        return false;
    }
    // Accounts first, then the next order id. Connecting succeeds only after both:
    // ReadyWaitNamesWhatNeverCame leaves out the "9" and gets an error.
    peer.send({"15", "1", "DU111"});
    peer.send({"9", "1", "1"});
    return true;
}

// Tries both edges of the window and one version beyond each. 175 and 179 must be refused without
// another byte from the client, while 176, 177 and 178 must lead to startApi.
TEST(TwsScripted, HandshakeBytesAndTheVersionWindow) {
    struct Case {
        std::string reply;
        bool accepted;
    };
    const Case cases[] = {{"175", false}, {"176", true}, {"177", true}, {"178", true},
                          {"179", false}};
    for (const auto& c : cases) {
        std::optional<std::string> greeting;
        std::optional<std::vector<std::string>> start_api;
        // Starts as a failure so that it can be assigned inside the block and still be checked
        // after the server is gone.
        Result<std::shared_ptr<Connection>> connection = fail(CoreError::configuration(""));
        {
            ScriptedTws server([&](ScriptPeer& peer) {
                greeting = peer.read_raw(17);
                peer.send({c.reply, "20250101 12:00:00 EST"});
                // Stays empty when the client sends nothing more, which is what the refused
                // versions are checked for.
                start_api = peer.read_message();
                peer.send({"15", "1", "DU111"});
                peer.send({"9", "1", "1"});
            });
            connection = Connection::connect(scripted_options(server.port()));
            if (connection) {
                EXPECT_EQ((*connection)->server_version(), std::stoi(c.reply));
                (*connection)->close();
            }
        }
        // The s suffix keeps the zero bytes; a plain literal would end at the first one when
        // turned into a string. The length 9 counts "v176..178" alone, not the "API" prefix.
        EXPECT_EQ(greeting, "API\0"s + "\x00\x00\x00\x09"s + "v176..178") << c.reply;
        EXPECT_EQ(connection.has_value(), c.accepted) << c.reply;
        if (c.accepted) {
            // The third field is the client id from scripted_options.
            EXPECT_EQ(start_api, (std::vector<std::string>{"71", "2", "7", ""})) << c.reply;
        } else {
            EXPECT_NE(connection.error().message.find("outside the supported window"),
                      std::string::npos)
                << connection.error().message;
            EXPECT_FALSE(start_api) << "nothing is sent after a refused version";
        }
    }
}

// Log lines gathered from the connection's callback while the test thread may be reading them,
// hence the lock in both methods. Lines are copied on arrival because a string_view does not own
// its text.
class LogLines {
public:
    void add(std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    bool contains(std::string_view part) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_) {
            if (l.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Everything unusable is sent between the positions request and the end of its answer, so one call
// to positions() has to get past all of it. A second request afterwards shows that the connection
// still works.
TEST(TwsScripted, ReaderSkipsWhatItCannotUseAndKeepsTheConnection) {
    auto log = std::make_shared<LogLines>();
    ScriptedTws server([](ScriptPeer& peer) {
        // From the client, "61" is the positions request; in the other direction the same number
        // marks one position, and "62" the end of the list.
        if (!open_session(peer) || !peer.await_message("61")) {
            return;
        }
        peer.send({"999", "1", "something new"});
        peer.send({"61", "3", "DU111", "265598", "AAPL", "STK"});  // truncated
        peer.send({"11", "-1", "5", "265598"});                    // execDetails: not used
        // The one complete position. Its extra last field must be ignored rather than make the
        // message undecodable.
        peer.send({"61", "3", "DU111", "272093", "MSFT", "STK", "", "0.0", "", "", "NASDAQ",
                   "USD", "MSFT", "NMS", "7", "400.5", "", "later field"});
        peer.send_raw("\x00\x00\x00\x00");                  // an empty frame
        peer.send_raw("\x00\x00\x00\x05\xff\xfe\x01\x80\x00");  // a frame of garbage
        // The count claims 1000000 entries, yet only "1" and "AAPL" follow it; the log line
        // expected below names both numbers.
        peer.send({"79", "4", "1000000", "1", "AAPL"});          // counts more than follow
        // Ends the list and lets positions() return. It is sent after the bad messages, so their
        // log lines can be checked without waiting.
        peer.send({"62", "1"});
        peer.await_message("17");
        // The trailing comma must not produce a third, empty account.
        peer.send({"15", "1", "DU111,DU222,"});
    });
    auto options = scripted_options(server.port());
    options.on_log = [log](std::string_view line) { log->add(line); };
    auto connection = Connection::connect(options);
    ASSERT_TRUE(connection) << connection.error().message;

    const auto positions = (*connection)->positions();
    ASSERT_TRUE(positions) << positions.error().message;
    // Two position messages were sent, and the truncated AAPL one must leave no half-filled entry.
    // The assertion also guards the front() calls below.
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ(positions->front().contract.symbol, "MSFT");
    EXPECT_EQ(positions->front().position, 7);
    EXPECT_EQ(positions->front().avg_cost, 400.5);
    EXPECT_TRUE(log->contains("skipping TWS message 999"));
    EXPECT_TRUE(log->contains("skipping TWS message 11"));
    EXPECT_TRUE(log->contains("cannot decode TWS position message"));
    EXPECT_TRUE(log->contains("counts 1000000 entries but only 2 fields follow"));

    const auto accounts = (*connection)->request_managed_accounts();
    ASSERT_TRUE(accounts) << "still connected: " << accounts.error().message;
    EXPECT_EQ(*accounts, (std::vector<std::string>{"DU111", "DU222"}));
    (*connection)->close();
}

// Order messages sent ahead of the accounts and the next order id must be kept until someone
// subscribes, and must already count towards the next order id.
TEST(TwsScripted, OrderMessagesBeforeReadyReachTheFirstSubscriber) {
    ScriptedTws server([](ScriptPeer& peer) {
        if (!peer.read_raw(17)) {
            return;
        }
        peer.send({"178", "20250101 12:00:00 EST"});
        if (!peer.await_message("71")) {
            return;
        }
        sim::Listing aapl{265598, "AAPL", "NASDAQ", "APPLE INC", "", "", "", 0.01, 150.0};
        sim::SimOrder order;
        // Higher than the 30 announced below, so the next id has to come from this order: 41 + 1 =
        // 42, not 30. The client id matches the one this connection uses.
        order.order_id = 41;
        order.client_id = 7;
        order.perm_id = 9001;
        order.con_id = aapl.con_id;
        order.symbol = "AAPL";
        order.action = "BUY";
        order.order_type = "LMT";
        order.tif = "GTC";
        order.account = "DU111";
        order.quantity = 3;
        order.lmt_price = 140.0;
        order.status = "Submitted";
        // The simulator's own encoders build these two messages, for the same version 178 that the
        // handshake reply announced.
        peer.send_raw(sim::open_order(order, aapl, 178, 0));
        peer.send_raw(sim::order_status(order));
        peer.send({"15", "1", "DU111"});
        peer.send({"9", "1", "30"});
    });
    auto connection = Connection::connect(scripted_options(server.port()));
    ASSERT_TRUE(connection) << connection.error().message;
    EXPECT_EQ((*connection)->next_order_id(), 42)
        << "an id this client used in an earlier session is never handed out again";
    auto stream = (*connection)->subscribe_order_updates();
    ASSERT_TRUE(stream);
    // Both events were sent before the subscription existed; they must arrive in the order sent,
    // the open order ahead of its status.
    const auto first = stream->next_for(kPatience);
    const auto second = stream->next_for(kPatience);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(std::holds_alternative<OpenOrder>(*first));
    EXPECT_EQ(std::get<OpenOrder>(*first).order_id, 41);
    EXPECT_EQ(std::get<OpenOrder>(*first).order.lmt_price, 140.0);
    ASSERT_TRUE(std::holds_alternative<OrderStatus>(*second));
    // Nothing was filled, so the whole quantity of 3 remains.
    EXPECT_EQ(std::get<OrderStatus>(*second).remaining, 3);
    (*connection)->close();
}

TEST(TwsScripted, BrokenStreamsEndTheConnection) {
    struct Case {
        const char* name;
        std::string bytes;
        // Text the connection's error must contain. The value "reset" also selects how the script
        // ends the connection.
        const char* reason;
    };
    // Lengths are big-endian, as in the greeting, so the oversize frame announces 0x01000000 =
    // 16777216 bytes and delivers 64. It has to be refused on its length, not waited for.
    const Case cases[] = {
        {"oversize frame", "\x01\x00\x00\x00"s + std::string(64, 'x'), "exceeds"},
        {"peer gone", "", "TWS closed the connection"},
        {"garbage for a length", "\xff\xfe\xfd\xfc\x00garbage", "exceeds"},
        {"reset inside a message", "\x00\x00\x00\x64" "15\0" "1\0DU1", "reset"},
    };
    for (const auto& c : cases) {
        ScriptedTws server([&](ScriptPeer& peer) {
            if (open_session(peer)) {
                peer.send_raw(c.bytes);
                // Compared as a string_view, because == on two char pointers would compare
                // addresses.
                if (std::string_view(c.reason) == "reset") {
                    peer.reset();
                } else {
                    peer.hang_up();
                }
            }
        });
        auto connection = Connection::connect(scripted_options(server.port()));
        if (!connection) {  // the break came while the session was still getting ready
            EXPECT_NE(connection.error().message.find(c.reason), std::string::npos)
                << c.name << ": " << connection.error().message;
            continue;
        }
        // The break may come before or after the subscription starts; either way it ends.
        if (auto stream = (*connection)->subscribe_order_updates()) {
            // An empty result alone could also be a time-out; ended() tells the two apart.
            EXPECT_FALSE(stream->next_for(kPatience)) << c.name;
            EXPECT_TRUE(stream->ended()) << c.name;
        }
        const auto reason = (*connection)->close_reason();
        ASSERT_TRUE(reason) << c.name;
        EXPECT_NE(reason->message.find(c.reason), std::string::npos) << reason->message;
    }
}

// The accounts arrive but the next order id does not, and the error has to name the missing one.
TEST(TwsScripted, ReadyWaitNamesWhatNeverCame) {
    ScriptedTws server([](ScriptPeer& peer) {
        if (!peer.read_raw(17)) {
            return;
        }
        peer.send({"178", "20250101 12:00:00 EST"});
        peer.await_message("71");
        peer.send({"15", "1", "DU111"});
    });
    auto options = scripted_options(server.port());
    // This wait runs out in full, so it is far shorter than kPatience.
    options.ready_timeout = 300ms;
    const auto connection = Connection::connect(options);
    ASSERT_FALSE(connection);
    EXPECT_NE(connection.error().message.find("no nextValidId received"), std::string::npos)
        << connection.error().message;
}

}  // namespace
}  // namespace velquor::tws

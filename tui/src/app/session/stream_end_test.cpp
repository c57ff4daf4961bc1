#include "app/session/stream_end.hpp"

#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/session/main_loop.hpp"
#include "app_fixture.hpp"
#include "screen_probe.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using std::chrono::seconds;
using term::Color;
using term::Style;

// A connected application whose stream the test holds, with a clock it moves by hand and
// connects it answers from `next_connection`.
class StreamEndTest : public AppFixture {
protected:
    StreamEndTest() {
        app->services.now = [this] { return now; };
        app->services.connect = [this](const Config&) -> Result<BrokerConnection> {
            ++connects;
            return next_connection();
        };
        install(broker);
    }

    void install(std::shared_ptr<FakeBroker> held) {
        auto [sender, receiver] = make_channel<BrokerEvent>();
        events = std::move(sender);
        app->broker = std::move(held);
        app->broker_label = "dxtrade";
        app->events_rx = std::move(receiver);
        app->state.apply(event::Accounts{{account("A1")}, account("A1")});
    }

    BrokerConnection fresh_connection() {
        BrokerConnection c;
        c.state.apply(event::Accounts{{account("A1")}, account("A1")});
        c.broker = std::make_shared<FakeBroker>();
        auto [sender, receiver] = make_channel<BrokerEvent>();
        events = std::move(sender);
        c.start_stream = [rx = std::make_shared<Receiver<BrokerEvent>>(std::move(receiver))]()
            mutable -> Result<Receiver<BrokerEvent>> { return std::move(*rx); };
        return c;
    }

    // Passes until the running connect attempt has ended (bounded).
    void finish_attempt() {
        for (int i = 0; i < 5000 && app->connecting; ++i) {
            pass();
            if (app->connecting) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_FALSE(app->connecting);
    }

    std::string header() { return row_text(draw(), 0); }

    std::chrono::system_clock::time_point now{seconds(1'700'000'000)};
    Sender<BrokerEvent> events;
    std::atomic<int> connects = 0;  // counted on the connection threads
    std::function<Result<BrokerConnection>()> next_connection = [] {
        return fail(CoreError::web_socket("Connection refused"));
    };
};

TEST_F(StreamEndTest, TheBackendsReasonReachesTheStatusAndTheHeaderUntilDisconnect) {
    events.send(event::Heartbeat{});
    pass();
    EXPECT_EQ(header().find("STREAM ENDED"), std::string::npos);

    events.send(event::StreamEnded{"server closed the stream (code=Away reason=maintenance)"});
    events = Sender<BrokerEvent>();
    pass();
    EXPECT_EQ(app->status,
              "Stream ended — server closed the stream (code=Away reason=maintenance); press d, "
              "then c to reconnect");
    const auto screen = draw();
    const auto badge = find_text(screen, " STREAM ENDED ");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->y, 0);
    EXPECT_TRUE(shows_spans(screen, badge->x - 12, 0,
                            {{" CONNECTED ", Style{}.fg(Color::Black).bg(Color::Green).bold()},
                             {" ", Style{}},
                             {" STREAM ENDED ", Style{}.fg(Color::White).bg(Color::Red).bold()}}));

    press(ch(U'd'));
    pass();
    EXPECT_EQ(header().find("STREAM ENDED"), std::string::npos);
    EXPECT_NE(header().find(" DISCONNECTED "), std::string::npos);
}

TEST_F(StreamEndTest, AChannelThatClosesSilentlyStillEndsTheStream) {
    events = Sender<BrokerEvent>();
    pass();
    EXPECT_EQ(app->status, "Stream ended — the event stream closed; press d, then c to reconnect");
    app->status = "Refreshed";
    pass();
    EXPECT_EQ(app->status, "Refreshed") << "said once";
    EXPECT_NE(header().find("STREAM ENDED"), std::string::npos);
}

TEST_F(StreamEndTest, WithReconnectAttemptsFollowAGrowingPauseUntilOneSucceeds) {
    app->config.tui.reconnect = true;
    events.send(event::StreamEnded{"read error (Io/ConnectionReset: Connection reset by peer)"});
    events = Sender<BrokerEvent>();
    pass();
    EXPECT_EQ(app->status, "Reconnecting in 1 s (attempt 1)");
    EXPECT_NE(header().find("STREAM ENDED"), std::string::npos);

    // Pauses of 1, 2, 4, 8, 16, 30 and 30 s before attempts 1 to 7.
    const int pauses[] = {1, 2, 4, 8, 16, 30, 30};
    for (int attempt = 1; attempt <= 7; ++attempt) {
        SCOPED_TRACE(attempt);
        const int pause = pauses[attempt - 1];
        if (pause > 1) {
            now += seconds(pause) - std::chrono::milliseconds(1500);
            pass();
            EXPECT_EQ(app->status,
                      fmt::format("Reconnecting in 2 s (attempt {})", attempt));
            now += std::chrono::milliseconds(1500);
        } else {
            now += seconds(1);
        }
        pass();
        ASSERT_NO_FATAL_FAILURE(finish_attempt());
        EXPECT_EQ(connects, attempt);
        EXPECT_EQ(app->status,
                  fmt::format("Reconnecting in {} s (attempt {})",
                              pauses[std::min(attempt, 6)], attempt + 1));
    }

    next_connection = [this] { return fresh_connection(); };
    now += seconds(30);
    pass();
    ASSERT_NO_FATAL_FAILURE(finish_attempt());
    EXPECT_EQ(app->status, "Connected to dxtrade");
    EXPECT_EQ(header().find("STREAM ENDED"), std::string::npos);
    EXPECT_FALSE(app->reconnect.active());
    now += seconds(60);
    pass();
    EXPECT_EQ(connects, 8) << "no attempt after the success";
}

TEST_F(StreamEndTest, DisconnectStopsTheAttempts) {
    app->config.tui.reconnect = true;
    events = Sender<BrokerEvent>();
    pass();
    ASSERT_EQ(app->status, "Reconnecting in 1 s (attempt 1)");
    press(ch(U'd'));
    now += seconds(60);
    pass();
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(app->status, "Disconnected");
    EXPECT_FALSE(app->connecting);
}

}  // namespace
}  // namespace velquor::app

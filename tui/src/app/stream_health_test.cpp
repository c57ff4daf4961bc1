/*
 * Drives the application's main-loop passes with a hand-moved clock and a test-fed event channel,
 * and checks when STALE appears in the state and in the drawn header. Each test first connects
 * through `connect_with`, then lets time pass with `idle` or sends events itself. An event counts
 * only after the next `pass`.
 */
#include "app/stream_health.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "app/theme.hpp"
#include "screen_probe.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using std::chrono::seconds;
using term::Color;
using term::Style;

// A multiple of the 5 s step in `idle`, so a test can stop exactly on the limit and cross it with
// one more step.
constexpr auto kLimit = std::chrono::milliseconds(75'000);

// A connection installed the way the main loop installs one, with the liveness limit its
// backend gives (none: the backend reports staleness itself), a stream the test feeds and a
// clock it moves by hand.
class StreamHealthTest : public AppFixture {
protected:
    // Goes through the real connect path, so the liveness limit reaches the application the way a
    // backend's would.
    void connect_with(std::optional<std::chrono::milliseconds> limit) {
        app->services.now = [this] { return now; };
        app->services.connect = [this, limit](const Config&) -> Result<BrokerConnection> {
            BrokerConnection c;
            c.state.apply(event::Accounts{{account("A1")}, account("A1")});
            c.broker = std::make_shared<FakeBroker>();
            // The fixture's receiver is moved away here, so one test can install one stream. The
            // shared pointer keeps the callable copyable.
            c.start_stream = [rx = std::make_shared<Receiver<BrokerEvent>>(std::move(receiver))]()
                mutable -> Result<Receiver<BrokerEvent>> { return std::move(*rx); };
            c.stream_liveness_limit = limit;
            return c;
        };
        start_connect(*app);
        // Connecting may need several passes; the bound of 5000 turns a hang into a failed
        // assertion below.
        for (int i = 0; i < 5000 && app->connecting; ++i) {
            pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(app->broker);
    }

    // Passes one 5 s idle read at a time, each giving only the stream's own heartbeat.
    void idle(seconds span) {
        // The last step is cut to fit: 12 s passes as 5, 5 and 2 s, 75 s as fifteen full steps.
        for (auto waited = seconds(0); waited < span; waited += seconds(5)) {
            now += std::min(seconds(5), span - waited);
            events.send(event::Heartbeat{});
            pass();
        }
    }

    bool header_shows_stale() { return row_text(draw(), 0).find(" STALE ") != std::string::npos; }

    std::chrono::system_clock::time_point now{seconds(1'700'000'000)};
    Sender<BrokerEvent> events;
    Receiver<BrokerEvent> receiver;

    // The channel must exist before `connect_with`, whose callback hands the receiver on.
    void SetUp() override {
        auto [sender, rx] = make_channel<BrokerEvent>();
        events = std::move(sender);
        receiver = std::move(rx);
    }
};

TEST_F(StreamHealthTest, OnlyOurOwnHeartbeatsMakeTheStreamStaleAfterTheLimitAndAMessageClearsIt) {
    const std::pair<BrokerEvent, const char*> messages[] = {
        {event::StreamAlive{}, "a heartbeat frame of the server"},
        {event::PriceUpdate{quote("AAPL", 10.0, 10.1)}, "a quote"},
        {event::AccountMetrics{"A1", AccountMetrics{}}, "the account's figures"},
    };
    // A fatal assertion inside a helper leaves only the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(connect_with(kLimit));
    // Applied straight to the state, so this quote does not count as something heard on the
    // stream.
    app->state.apply(event::PriceUpdate{quote("MSFT", 20.0, 20.5, 20.25)});
    app->active_symbol = "MSFT";
    const auto quote_looks = [this](Style bid, Style ask, Style last) {
        const auto screen = draw();
        const auto at = find_text(screen, "Bid ");
        return at ? shows_spans(screen, at->x, at->y,
                                {{"Bid ", theme::dark_gray}, {"20.00", bid}, {"  ", Style{}},
                                 {"Ask ", theme::dark_gray}, {"20.50", ask}, {"  ", Style{}},
                                 {"Last ", theme::dark_gray}, {"20.25", last}})
                  : ::testing::AssertionFailure() << "no quote line";
    };
    for (const auto& [message, name] : messages) {
        SCOPED_TRACE(name);
        // In each round the silence is counted from the connection or from the previous round's
        // message. Exactly 75 s is not yet longer than the limit.
        idle(seconds(75));
        EXPECT_FALSE(stream_stale(*app)) << "75 s are within the limit";
        EXPECT_FALSE(header_shows_stale());
        EXPECT_TRUE(quote_looks(theme::green_bold, theme::red_bold, theme::white));

        app->needs_draw = false;
        // Silence is now 80 s. The heartbeats sent on the way must not have moved the time last
        // heard.
        idle(seconds(5));
        EXPECT_TRUE(stream_stale(*app));
        EXPECT_TRUE(app->needs_draw) << "STALE comes without an event to draw for";
        const auto screen = draw();
        const auto badge = find_text(screen, " STALE ");
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->y, 0);
        // The badge starts 12 cells after " CONNECTED ", which takes 11 cells, plus one space.
        EXPECT_TRUE(shows_spans(screen, badge->x - 12, 0,
                                {{" CONNECTED ", Style{}.fg(Color::Black).bg(Color::Green).bold()},
                                 {" ", Style{}},
                                 {" STALE ", Style{}.fg(Color::Black).bg(Color::Yellow).bold()}}));
        EXPECT_TRUE(quote_looks(theme::dark_gray, theme::dark_gray, theme::dark_gray))
            << "the prices may be old";

        // The silence reaches 81 s before the message, so only the message itself can clear STALE.
        now += seconds(1);
        events.send(message);
        app->needs_draw = false;
        pass();
        EXPECT_FALSE(stream_stale(*app));
        EXPECT_TRUE(app->needs_draw);
        EXPECT_FALSE(header_shows_stale());
        EXPECT_TRUE(quote_looks(theme::green_bold, theme::red_bold, theme::white));
    }
}

TEST_F(StreamHealthTest, ABackendsOwnVerdictRulesWhenItGivesNoLimit) {
    ASSERT_NO_FATAL_FAILURE(connect_with(std::nullopt));
    // Ten minutes of heartbeats alone: without a limit the clock test is false however long the
    // silence.
    idle(seconds(600));
    EXPECT_FALSE(stream_stale(*app)) << "silence alone says nothing here";

    events.send(event::StreamStale{true});
    pass();
    EXPECT_TRUE(stream_stale(*app));
    EXPECT_TRUE(header_shows_stale());
    // A price refreshes the time last heard but leaves the backend's reported flag set.
    events.send(event::PriceUpdate{quote("AAPL", 10.0, 10.1)});
    pass();
    EXPECT_TRUE(stream_stale(*app)) << "until the backend says its probe was answered";

    events.send(event::StreamStale{false});
    pass();
    EXPECT_FALSE(stream_stale(*app));
    EXPECT_FALSE(header_shows_stale());
}

TEST_F(StreamHealthTest, AnEndedStreamOrADisconnectShowsNoStale) {
    ASSERT_NO_FATAL_FAILURE(connect_with(kLimit));
    // Past the 75 s limit, so STALE shows first and its disappearance below means something.
    idle(seconds(90));
    ASSERT_TRUE(stream_stale(*app));

    events.send(event::StreamEnded{"read error (Io/ConnectionReset: Connection reset by peer)"});
    // Drops the test's sending end too, as no event follows the end of the stream.
    events = Sender<BrokerEvent>();
    pass();
    EXPECT_FALSE(stream_stale(*app)) << "STREAM ENDED says more";
    const std::string header = row_text(draw(), 0);
    EXPECT_NE(header.find(" STREAM ENDED "), std::string::npos);
    EXPECT_EQ(header.find(" STALE "), std::string::npos);

    press(ch(U'd'));
    pass();
    EXPECT_FALSE(stream_stale(*app));
    EXPECT_EQ(row_text(draw(), 0).find(" STALE "), std::string::npos);
}

}  // namespace
}  // namespace velquor::app

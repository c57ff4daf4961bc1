/*
 * Drives the application through the end of its event stream and the reconnection that may follow.
 * The fixture replaces the clock and the connect service, so a test ends the stream by sending an
 * event or dropping the sender, moves `now`, and runs `pass` to let the application react. Connect
 * attempts run on real threads, so tests wait for them with bounded polling before they look at
 * the result. Tests that loop over cases share one application and reset it with `drop_connection`
 * and `install` at the top of each case.
 */
#include "app/session/stream_end.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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
    // The lambdas read the members at the time of the call, so a test changes the time or the next
    // answer by plain assignment.
    StreamEndTest() {
        app->services.now = [this] { return now; };
        app->services.connect = [this](const Config&) -> Result<BrokerConnection> {
            ++connects;
            return next_connection();
        };
        install(broker);
    }

    // Puts a connection in place directly, without the connect service, so `connects` does not
    // count it. Replacing `events` gives the test the sending end of the new stream.
    void install(std::shared_ptr<FakeBroker> held) {
        auto [sender, receiver] = make_channel<BrokerEvent>();
        events = std::move(sender);
        app->broker = std::move(held);
        app->broker_label = "dxtrade";
        app->events_rx = std::move(receiver);
        app->state.apply(event::Accounts{{account("A1")}, account("A1")});
    }

    // Called through `next_connection` on a connection thread, where it also replaces `events`. A
    // test may use `events` again only once the attempt has finished; from then on it controls the
    // new stream.
    BrokerConnection fresh_connection() {
        BrokerConnection c;
        c.state.apply(event::Accounts{{account("A1")}, account("A1")});
        c.broker = std::make_shared<FakeBroker>();
        auto [sender, receiver] = make_channel<BrokerEvent>();
        events = std::move(sender);
        // The receiver is moved out on the first call, so a connection made here can start its
        // stream once.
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
        // A fatal assertion in a helper only returns from the helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_FALSE(app->connecting);
    }

    std::string header() { return row_text(draw(), 0); }

    // Waits (bounded) until the connection threads have called connect `count` times.
    void wait_for_connects(int count) {
        for (int i = 0; i < 5000 && connects < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(connects, count);
    }

    std::chrono::system_clock::time_point now{seconds(1'700'000'000)};
    Sender<BrokerEvent> events;
    std::atomic<int> connects = 0;  // counted on the connection threads
    // Attempts are refused unless a test puts another answer here.
    std::function<Result<BrokerConnection>()> next_connection = [] {
        return fail(CoreError::web_socket("Connection refused"));
    };
};

TEST_F(StreamEndTest, TheBackendsReasonReachesTheStatusAndTheHeaderUntilDisconnect) {
    events.send(event::Heartbeat{});
    pass();
    EXPECT_EQ(header().find("STREAM ENDED"), std::string::npos);

    events.send(event::StreamEnded{"server closed the stream (code=Away reason=maintenance)"});
    // Dropping the sender closes the channel too. The status must still give the reason sent
    // before, as only the first end after a connect counts.
    events = Sender<BrokerEvent>();
    pass();
    EXPECT_EQ(app->status,
              "Stream ended — server closed the stream (code=Away reason=maintenance); press d, "
              "then c to reconnect");
    const auto screen = draw();
    const auto badge = find_text(screen, " STREAM ENDED ");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->y, 0);
    // The row is compared from 12 cells left of the badge: 11 for " CONNECTED " and one for the
    // space between.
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
    // Overwriting the status shows whether a later pass reports the same end again, while the
    // header badge must stay.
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
            // Leaves 1.5 s of the pause, which the countdown rounds up to 2. For a pause of 4 s
            // the clock moves 2.5 s here and 1.5 s after the check. A pause of 1 s would move it
            // backwards, hence the other branch.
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
        // Index `attempt` holds the pause before the following attempt: after attempt 3 fails,
        // pauses[3] gives 8 s for attempt 4. The cap at 6 keeps attempt 7 inside the array, where
        // the pause stays at 30 s.
        EXPECT_EQ(app->status,
                  fmt::format("Reconnecting in {} s (attempt {})",
                              pauses[std::min(attempt, 6)], attempt + 1));
    }

    next_connection = [this] { return fresh_connection(); };
    // Attempt 8 also waits 30 s, since the doubling stops at the longest pause.
    now += seconds(30);
    pass();
    ASSERT_NO_FATAL_FAILURE(finish_attempt());
    EXPECT_EQ(app->status, "Connected to dxtrade");
    EXPECT_EQ(header().find("STREAM ENDED"), std::string::npos);
    // Exactly a minute is enough, as the steady time is compared with >=. The pass then clears the
    // whole schedule, the attempt count included.
    now += seconds(60);
    pass();
    EXPECT_EQ(connects, 8) << "no attempt after the success";
    EXPECT_FALSE(app->reconnect.active()) << "a minute of stream ends the reconnection";
}

// The phases reconnection goes through; `d` must end it in each.
enum class Phase { CountingDown, AttemptRunning, CountingDownAfterAFailure, FirstMinuteUp };

// Each case walks the application to one phase, presses `d`, and then lets time run to see that
// nothing starts again.
TEST_F(StreamEndTest, DisconnectStopsReconnectionInEveryPhase) {
    const std::pair<Phase, const char*> phases[] = {
        {Phase::CountingDown, "counting down, the dead broker still held"},
        {Phase::AttemptRunning, "an attempt running"},
        {Phase::CountingDownAfterAFailure, "counting down after a failed attempt"},
        {Phase::FirstMinuteUp, "a reconnect's stream in its first minute"},
    };
    for (const auto& [phase, name] : phases) {
        SCOPED_TRACE(name);
        // Clears what the previous case left behind, so each case begins with a live stream and no
        // schedule.
        drop_connection(*app);
        install(std::make_shared<FakeBroker>());
        app->config.tui.reconnect = true;
        connects = 0;
        next_connection = [] { return fail(CoreError::web_socket("Connection refused")); };
        events = Sender<BrokerEvent>();
        pass();
        ASSERT_EQ(app->status, "Reconnecting in 1 s (attempt 1)");
        if (phase != Phase::CountingDown) {
            if (phase == Phase::FirstMinuteUp) {
                next_connection = [this] { return fresh_connection(); };
            }
            now += seconds(1);
            pass();
            // A finished attempt has either failed, which plans attempt 2, or succeeded, which
            // begins the first minute of the new stream.
            if (phase != Phase::AttemptRunning) {
                ASSERT_NO_FATAL_FAILURE(finish_attempt());
            } else {
                // Waits without calling `pass`, because a pass could take the result and end the
                // phase under test.
                ASSERT_NO_FATAL_FAILURE(wait_for_connects(1));  // running, its result not taken
            }
        }
        // Either 0 or 1 by now, depending on the phase; what matters is that it stays the same
        // after the key.
        const int before = connects;
        press(ch(U'd'));
        EXPECT_EQ(app->status, "Disconnected");
        // Three minutes in all, well past the longest pause of 30 s and the steady minute, so a
        // schedule left over would show itself.
        for (int i = 0; i < 6; ++i) {
            now += seconds(30);
            pass();
        }
        EXPECT_EQ(connects, before) << "no attempt after d";
        EXPECT_EQ(app->status, "Disconnected");
        EXPECT_FALSE(app->connecting);
        EXPECT_FALSE(app->reconnect.active());
        EXPECT_NE(header().find(" DISCONNECTED "), std::string::npos);
    }
}

// Starting an attempt releases the old connection, and finishing it installs a new one. Neither
// step may close the popup or change its form, so both are checked after each.
TEST_F(StreamEndTest, AnAttemptLeavesAnOpenPopupWithWhatWasTyped) {
    struct Case {
        const char* name;
        std::function<void()> open_and_type;
        std::function<void()> type_more;
        Mode mode;
    };
    const Case cases[] = {
        {"order entry", [this] { press(ch(U'b')); type("MSFT"); },
         [this] { press(key(term::Key::Tab)); type("5"); }, Mode::OrderEntry},
        {"configuration", [this] { press({key(term::Key::Esc), key(term::Key::Tab)}); type("abc"); },
         [this] { type("d"); }, Mode::ConfigEdit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drop_connection(*app);
        install(std::make_shared<FakeBroker>());
        app->config.tui.reconnect = true;
        events = Sender<BrokerEvent>();
        pass();
        c.open_and_type();
        ASSERT_EQ(app->mode, c.mode);
        // Copies taken before the attempt, as the forms in `app` are what the attempt might
        // change.
        const OrderForm order_form = app->order_form;
        const ConfigForm config_form = app->config_form;

        next_connection = [this] { return fresh_connection(); };
        // The first pause is 1 s, so the attempt falls due on the next pass.
        now += seconds(1);
        pass();  // the attempt starts
        EXPECT_EQ(app->mode, c.mode);
        EXPECT_EQ(app->order_form, order_form);
        EXPECT_EQ(app->config_form, config_form);
        ASSERT_NO_FATAL_FAILURE(finish_attempt());
        EXPECT_EQ(app->status, "Connected to dxtrade");
        EXPECT_EQ(app->mode, c.mode);
        EXPECT_EQ(app->order_form, order_form);
        EXPECT_EQ(app->config_form, config_form);

        // Later keys still reach the popup, not the main screen's keys.
        c.type_more();
        EXPECT_EQ(app->mode, c.mode);
        if (c.mode == Mode::OrderEntry) {
            EXPECT_EQ(app->order_form.symbol, "MSFT");
            EXPECT_EQ(app->order_form.quantity, "5");
        } else {
            EXPECT_NE(app->config_form, config_form) << "the key was typed into the form";
        }
        press(key(term::Key::Esc));
    }
}

// The account is chosen when the stream ends, and a switch still under way takes precedence over
// the current account. It must then last through a refused attempt, although each attempt releases
// the connection first.
TEST_F(StreamEndTest, AReconnectAsksForTheAccountThatWasCurrent) {
    std::vector<std::optional<std::string>> asked;  // read on this thread after each attempt
    std::mutex asked_mutex;
    app->services.connect = [&](const Config& config) -> Result<BrokerConnection> {
        {
            // The service runs on a connection thread while the test reads the list on its own, so
            // both sides take the lock.
            std::lock_guard lock(asked_mutex);
            asked.push_back(config.account ? config.account->id : std::nullopt);
        }
        ++connects;
        return next_connection();
    };
    app->config.tui.reconnect = true;
    app->state.apply(event::Accounts{{account("A1"), account("A2")}, account("A1")});
    press({ch(U'a'), ch(U'j'), key(term::Key::Enter)});
    // The switch is only under way here: the account list applied above still names A1 as current,
    // yet the attempts must ask for A2.
    ASSERT_EQ(app->status, "Switching to A2");

    events = Sender<BrokerEvent>();
    pass();
    now += seconds(1);
    pass();
    ASSERT_NO_FATAL_FAILURE(finish_attempt());  // refused
    // The refusal doubled the pause from 1 s to 2 s.
    now += seconds(2);
    pass();
    ASSERT_NO_FATAL_FAILURE(finish_attempt());
    {
        std::lock_guard lock(asked_mutex);
        EXPECT_EQ(asked, (std::vector<std::optional<std::string>>{"A2", "A2"}));
    }
    EXPECT_FALSE(app->config.account) << "the configuration itself is left alone";

    // After d, c is a fresh connect to what the configuration says.
    press(ch(U'd'));
    press(ch(U'c'));
    ASSERT_NO_FATAL_FAILURE(finish_attempt());
    std::lock_guard lock(asked_mutex);
    ASSERT_EQ(asked.size(), 3u);
    // The configuration names no account, so a request for A2 here would mean that the dropped
    // schedule still had a say.
    EXPECT_EQ(asked[2], std::nullopt);
}

// The key takes the place of the planned attempt. The attempt it starts is held open past the
// planned time, so a countdown that was still alive would show up as a second connect.
TEST_F(StreamEndTest, ConnectDuringACountdownConnectsAtOnceAndNoOtherAttemptFollows) {
    const std::pair<bool, const char*> cases[] = {
        {false, "first countdown, the dead broker still held"},
        {true, "countdown after a failed attempt"},
    };
    std::atomic<bool> open = false;  // outlives every connection thread of the test
    for (const auto& [after_failure, name] : cases) {
        SCOPED_TRACE(name);
        open = false;
        drop_connection(*app);
        install(std::make_shared<FakeBroker>());
        app->config.tui.reconnect = true;
        connects = 0;
        next_connection = [] { return fail(CoreError::web_socket("Connection refused")); };
        events = Sender<BrokerEvent>();
        pass();
        if (after_failure) {
            now += seconds(1);
            pass();
            ASSERT_NO_FATAL_FAILURE(finish_attempt());
            ASSERT_EQ(app->status, "Reconnecting in 2 s (attempt 2)");
        }
        const int before = connects;
        // The attempt is still running when the countdown would have ended.
        next_connection = [this, &open] {
            while (!open) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return fresh_connection();
        };
        press(ch(U'c'));
        // Longer than either pending pause, 1 s in the first case and 2 s in the second.
        now += seconds(5);
        pass();
        ASSERT_NO_FATAL_FAILURE(wait_for_connects(before + 1));
        pass();
        // Released only after passes beyond the planned time, so the count below covers the whole
        // overlap.
        open = true;
        ASSERT_NO_FATAL_FAILURE(finish_attempt());
        EXPECT_EQ(connects, before + 1);
        EXPECT_EQ(app->status, "Connected to dxtrade");
        // Two more minutes also take the new stream past its steady minute, after which it must
        // still be held.
        for (int i = 0; i < 4; ++i) {
            now += seconds(30);
            pass();
        }
        EXPECT_EQ(connects, before + 1) << "the countdown ended with the key";
        EXPECT_TRUE(app->broker);
        EXPECT_EQ(header().find("STREAM ENDED"), std::string::npos);
    }
}

// A server that takes the login and drops every stream at once must not get a login a
// second: the pauses start again only after a stream that stayed up for a minute.
TEST_F(StreamEndTest, ThePausesStartAgainOnlyAfterAStreamThatLastedAMinute) {
    struct Case {
        seconds up;
        const char* next_status;
    };
    // The values sit on both sides of the limit. After 59 s the count is still 1, so the next is
    // attempt 2 with a pause of 2 s; after 60 s it is back at 0, so attempt 1 follows after 1 s.
    const Case cases[] = {
        {seconds(0), "Reconnecting in 2 s (attempt 2)"},
        {seconds(59), "Reconnecting in 2 s (attempt 2)"},
        {seconds(60), "Reconnecting in 1 s (attempt 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.up.count());
        drop_connection(*app);
        install(std::make_shared<FakeBroker>());
        app->config.tui.reconnect = true;
        next_connection = [this] { return fresh_connection(); };
        events = Sender<BrokerEvent>();
        pass();
        now += seconds(1);
        pass();
        ASSERT_NO_FATAL_FAILURE(finish_attempt());
        ASSERT_EQ(app->status, "Connected to dxtrade");

        now += c.up;
        // This pass has to come before the stream ends: the schedule is cleared only while the
        // stream is up, so a minute noticed afterwards would not count.
        pass();
        events.send(event::StreamEnded{"server closed the stream"});
        events = Sender<BrokerEvent>();
        pass();
        EXPECT_EQ(app->status, c.next_status);
    }
}

// The shortest path: `d` comes before the first attempt is due, so the connect service must not be
// called at all.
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

/*
 * Checks the idle wait against a frozen clock, so each expected sleep is an exact difference from
 * `kNow`. One test walks a single app through the sources of due moments in turn. Each source is
 * cleared or silenced before the next is tried, because the nearest moment wins and a leftover one
 * would hide the one under test.
 */
#include "app/session/pass_wait.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using std::chrono::milliseconds;
using std::chrono::seconds;

const auto kNow = std::chrono::sys_days{std::chrono::year{2025} / 1 / 15} + std::chrono::hours{15};

class PassWaitTest : public AppFixture {
  protected:
    PassWaitTest() {
        app->services.now = [] { return kNow; };
    }
};

// An idle loop sleeps until the first thing the clock alone changes on screen.
TEST_F(PassWaitTest, SleepsUntilTheClockChangesTheScreen) {
    EXPECT_EQ(idle_wait(*app), kLongestSleep) << "nothing due";

    connect_fake();
    app->stream_liveness_limit = seconds(75);
    app->stream_heard = kNow - seconds(70);
    // 75 s less the 70 s already silent leaves 5 s; the extra millisecond puts the wake-up past
    // the limit, not on it.
    EXPECT_EQ(idle_wait(*app), milliseconds(5001)) << "STALE shows after 75 s of silence";
    app->stream_stale_drawn = true;
    EXPECT_EQ(idle_wait(*app), kLongestSleep) << "STALE shows already";
    app->stream_stale_drawn = false;
    app->stream_ended = "server closed the stream";
    EXPECT_EQ(idle_wait(*app), kLongestSleep) << "STREAM ENDED says more";
    app->stream_ended.reset();
    app->stream_heard = kNow - seconds(80);
    EXPECT_EQ(idle_wait(*app), milliseconds(0)) << "overdue";
    app->stream_liveness_limit.reset();

    // The countdown shows whole seconds rounded up: 3.5 s left shows "4 s" until 3 s are left.
    app->reconnect.attempt = 2;
    app->reconnect.next = kNow + milliseconds(3500);
    EXPECT_EQ(idle_wait(*app), milliseconds(500));
    app->reconnect.next = kNow + milliseconds(400);
    // Under a second is left, so no whole-second step of the countdown comes before the attempt.
    EXPECT_EQ(idle_wait(*app), milliseconds(400)) << "the attempt itself";
    app->reconnect.next.reset();
    app->reconnect.up_since = kNow - seconds(55);
    // 55 s up with 5 s still to wait: the schedule ends once the stream has been up for 60 s.
    EXPECT_EQ(idle_wait(*app), seconds(5)) << "a steady stream ends the reconnection";
    app->reconnect = {};

    app->config.montage = MontageConfig{};
    // The chart keeps this moment as milliseconds since the epoch, hence the conversion from a
    // time point.
    app->montage.chart.window_moves_ms =
        std::chrono::duration_cast<milliseconds>((kNow + seconds(2)).time_since_epoch()).count();
    EXPECT_EQ(idle_wait(*app), seconds(2)) << "the chart's oldest point leaves its window";
    app->config.montage.reset();
    EXPECT_EQ(idle_wait(*app), kLongestSleep) << "no montage, no chart";

    app->mode = Mode::SymbolBox;
    app->symbol_box.search_due = kNow + milliseconds(250);
    EXPECT_EQ(idle_wait(*app), milliseconds(250)) << "the symbol box's search after typing";
    app->mode = Mode::Main;
    EXPECT_EQ(idle_wait(*app), kLongestSleep) << "a closed box searches nothing";
}

}  // namespace
}  // namespace velquor::app

/*
 * Checks the signal from both sides: through `poll` on its descriptor, as a waiting reader sees
 * it, and through `take`, which lowers it.
 */
#include "term/wake_signal.hpp"

#include <poll.h>

#include <thread>

#include <gtest/gtest.h>

namespace velquor::term {
namespace {

bool readable(const WakeSignal& signal) {
    // A zero timeout makes `poll` report the present state without waiting.
    pollfd watched{signal.fd(), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1;
}

TEST(WakeSignalTest, RaisedUntilTakenHoweverOftenRaised) {
    auto signal = WakeSignal::open();
    ASSERT_TRUE(signal) << signal.error().message;
    WakeSignal& wake = **signal;
    EXPECT_FALSE(readable(wake));
    EXPECT_FALSE(wake.take());
    for (int i = 0; i < 100000; ++i) {  // far beyond what a pipe holds: never blocks
        wake.raise();
    }
    EXPECT_TRUE(readable(wake));
    // One call drains the whole pipe, so many raises count as one.
    EXPECT_TRUE(wake.take());
    EXPECT_FALSE(readable(wake));
    EXPECT_FALSE(wake.take());
}

TEST(WakeSignalTest, AnotherThreadEndsAWait) {
    auto signal = WakeSignal::open();
    ASSERT_TRUE(signal);
    WakeSignal& wake = **signal;
    std::thread raiser([&wake] { wake.raise(); });
    pollfd watched{wake.fd(), POLLIN, 0};
    // Either order works: a raise that comes first leaves its byte in the pipe, and `poll` returns
    // at once.
    EXPECT_EQ(::poll(&watched, 1, -1), 1);
    raiser.join();
    EXPECT_TRUE(wake.take());
}

}  // namespace
}  // namespace velquor::term

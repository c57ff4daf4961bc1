/*
 * Drives the probe through scripted looks with made-up times, so no test has to wait on a real
 * clock. Each script gets a fresh probe and runs its looks in order, because the step expected
 * from one look depends on the state the earlier looks left behind.
 */
#include "ibkr/liveness_probe.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace velquor::ibkr {
namespace {

using Clock = LivenessProbe::Clock;
using std::chrono::milliseconds;

// One look: at `at` ms, TWS last sent something at `heard` ms; the probe must answer `step`.
struct Look {
    int at;
    int heard;
    ProbeStep step;
};

struct Script {
    const char* name;
    std::vector<Look> looks;
};

TEST(LivenessProbe, AsksAfterTheQuietTimeAndCallsAnUnansweredQuestionStale) {
    using enum ProbeStep;
    // The quiet time counts from the last message, not from the last question: heard at 10'800,
    // TWS is next asked at 20'800. Once stale, it is not asked again even at 90'000; the message
    // of 90'500 first gives BecameLive, and the next question is due at 100'500.
    const Script scripts[] = {
        {"a quiet TWS that answers",
         {{9'999, 0, Nothing}, {10'000, 0, SendProbe}, {10'500, 0, Nothing},
          {11'000, 10'800, Nothing}, {20'000, 10'800, Nothing}, {20'800, 10'800, SendProbe}}},
        {"a busy TWS is never asked",
         {{10'000, 9'000, Nothing}, {20'000, 19'000, Nothing}, {60'000, 59'999, Nothing}}},
        {"an unanswered question, then TWS speaks again",
         {{10'000, 0, SendProbe}, {14'999, 0, Nothing}, {15'000, 0, BecameStale},
          {30'000, 0, Nothing}, {90'000, 0, Nothing}, {91'000, 90'500, BecameLive},
          {92'000, 90'500, Nothing}, {100'500, 90'500, SendProbe}}},
        {"one question at a time",
         {{10'000, 0, SendProbe}, {12'000, 0, Nothing}, {14'000, 0, Nothing},
          {15'000, 0, BecameStale}, {40'000, 0, Nothing}}},
        {"a message older than the question answers nothing",
         {{10'000, 0, SendProbe}, {15'000, 9'999, BecameStale}}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        LivenessProbe probe(ProbeTimings{milliseconds(10'000), milliseconds(5'000)});
        // The probe uses only differences and comparisons of times, so the base is arbitrary.
        const Clock::time_point start{std::chrono::hours(1)};
        for (const auto& look : script.looks) {
            // Adds the look's time to a failure, which tells apart the looks of one script.
            SCOPED_TRACE(look.at);
            EXPECT_EQ(probe.step(start + milliseconds(look.at), start + milliseconds(look.heard)),
                      look.step);
        }
    }
}

}  // namespace
}  // namespace velquor::ibkr

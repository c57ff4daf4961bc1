/*
 * Feeds `run_loop` a scripted queue of console inputs on a 120 by 40 test backend and checks how
 * it ends: with a value on the quit key, with the reader's own error when the input fails.
 */
#include "app/run.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "term/test_backend.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;

class RunLoopTest : public AppFixture {
  protected:
    // Hands out `inputs` one per pass: an event, a time-out (nothing) or a console error.
    using Input = std::expected<std::optional<term::Event>, term::TermError>;

    term::TermStatus run(std::deque<Input> inputs) {
        term::TestBackend backend(120, 40);
        term::Terminal terminal(backend);
        const ReadInput read = [&inputs](std::chrono::milliseconds) -> Input {
            // A script that runs out answers with an error, so a loop that misses its ending stops
            // there instead of asking forever.
            if (inputs.empty()) {
                return std::unexpected(term::TermError{"test ran out of input"});
            }
            Input next = std::move(inputs.front());
            inputs.pop_front();
            return next;
        };
        return run_loop(*app, terminal, read, "0.9.360 (abc1234)");
    }
};

TEST_F(RunLoopTest, QuitKeyEndsTheLoopAfterTimeOuts) {
    const auto ended = run({std::nullopt, std::nullopt, term::Event{ch('q')}});
    EXPECT_TRUE(ended.has_value()) << ended.error().message;
}

TEST_F(RunLoopTest, AFailedInputEndsTheLoopWithItsError) {
    // The quit key behind the error must stay unread: a loop that went on past the failure would
    // end with a value.
    const auto ended =
        run({std::nullopt, std::unexpected(term::TermError{"the console input was closed"}),
             term::Event{ch('q')}});
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().message, "the console input was closed");
}

}  // namespace
}  // namespace velquor::app

#include "app/session/run.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "history/order_logger.hpp"
#include "screen_probe.hpp"
#include "temp_dir.hpp"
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
            if (inputs.empty()) {
                return std::unexpected(term::TermError{"test ran out of input"});
            }
            Input next = std::move(inputs.front());
            inputs.pop_front();
            return next;
        };
        auto ended = run_loop(*app, terminal, read, "0.9.360 (abc1234)");
        last_frame = terminal.last_frame();
        return ended;
    }

    term::Buffer last_frame;
};

TEST_F(RunLoopTest, QuitKeyEndsTheLoopAfterTimeOuts) {
    const auto ended = run({std::nullopt, std::nullopt, term::Event{ch('q')}});
    EXPECT_TRUE(ended.has_value()) << ended.error().message;
}

// Quitting waits for the journal to drain; meanwhile the footer says so, with a journal only.
TEST_F(RunLoopTest, QuittingWithAJournalShowsThatTheHistoryIsBeingSaved) {
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "journal" : "no journal");
        velquor::testing_support::TempDir dir;
        if (journal) {
            auto logger = start_order_logger(dir / "orders.db");
            ASSERT_TRUE(logger);
            app->order_logger = std::move(*logger);
        }
        ASSERT_TRUE(run({term::Event{ch('q')}}));
        const auto saving = find_text(last_frame, " Saving order history… ");
        EXPECT_EQ(saving.has_value(), journal);
        if (saving) {
            EXPECT_EQ(saving->y, 39u) << "the footer line";
        }
    }
}

TEST_F(RunLoopTest, AFailedInputEndsTheLoopWithItsError) {
    const auto ended =
        run({std::nullopt, std::unexpected(term::TermError{"the console input was closed"}),
             term::Event{ch('q')}});
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().message, "the console input was closed");
}

}  // namespace
}  // namespace velquor::app

#include "app/session/run.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "app/session/pass_wait.hpp"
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
        const ReadInput read = [&inputs](std::chrono::milliseconds, bool) -> Input {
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

// Building a frame nobody changed costs ten passes a second for nothing: a pass draws only
// after something that may change the screen, and the screen is then exactly a full draw.
TEST_F(RunLoopTest, APassDrawsOnlyAfterAChangeAndShowsWhatAFullDrawShows) {
    connect_fake();
    auto [events, receiver] = make_channel<BrokerEvent>();
    app->events_rx = std::move(receiver);
    app->state.apply(event::Positions{"A1", {position("AAPL", 10), position("MSFT", -5)}});
    term::TestBackend backend(120, 40);
    term::Terminal terminal(backend);
    std::optional<Input> next_input;
    const ReadInput read = [&](std::chrono::milliseconds, bool) -> Input {
        Input input = next_input.value_or(Input(std::nullopt));
        next_input.reset();
        return input;
    };
    // Runs one pass; true when it drew. Whatever it did, the screen must equal a full draw.
    const auto pass_draws = [&]() {
        const std::size_t before = backend.flush_count();
        EXPECT_TRUE(run_pass(*app, terminal, read, "0.9.360 (abc1234)"));
        term::TestBackend fresh_backend(backend.buffer().area().width,
                                        backend.buffer().area().height);
        term::Terminal fresh(fresh_backend);
        EXPECT_TRUE(fresh.draw(
            [&](term::Frame& frame) { draw_screen(*app, "0.9.360 (abc1234)", frame); }));
        EXPECT_EQ(backend.lines(), fresh_backend.lines());
        return backend.flush_count() > before;
    };

    EXPECT_TRUE(pass_draws()) << "the first pass";
    EXPECT_FALSE(pass_draws()) << "nothing happened";
    events.send(event::Heartbeat{});
    EXPECT_FALSE(pass_draws()) << "a heartbeat shows nothing";
    events.send(event::PriceUpdate{quote("AAPL", 1.0, 2.0)});
    EXPECT_TRUE(pass_draws()) << "a quote";
    next_input = Input(term::Event{key(term::Key::Down)});
    EXPECT_FALSE(pass_draws()) << "the key is read after the draw";
    EXPECT_TRUE(pass_draws()) << "the key's effect: a selected row, its symbol active";
    EXPECT_TRUE(backend.lines()[5].starts_with("  MSFT  no quote")) << backend.lines()[5];
    next_input = Input(term::Event{term::ResizeEvent{}});
    EXPECT_FALSE(pass_draws());
    backend.resize(100, 30);  // what the console did before it reported the resize
    EXPECT_TRUE(pass_draws()) << "after a resize";
    EXPECT_EQ(backend.buffer().area().width, 100);
    events = Sender<BrokerEvent>();
    EXPECT_TRUE(pass_draws()) << "the stream ended";
    EXPECT_FALSE(pass_draws());
}

// How a pass waits for input: `refresh_ms` for a key without a wake-up; with one, until a
// key, news or the next moment the clock changes the screen, then (when that came sooner) for
// keys only until `refresh_ms` after the pass began, so news is taken in batches.
TEST_F(RunLoopTest, WaitsForKeysAndNewsAsTheWakeUpAllows) {
    struct Wait {
        std::chrono::milliseconds timeout;
        bool news_ends_wait;
    };
    std::vector<Wait> waits;
    std::deque<Input> inputs;
    const ReadInput read = [&](std::chrono::milliseconds timeout, bool news) -> Input {
        waits.push_back({timeout, news});
        Input next = inputs.empty() ? Input(std::nullopt) : std::move(inputs.front());
        if (!inputs.empty()) {
            inputs.pop_front();
        }
        return next;
    };
    term::TestBackend backend(120, 40);
    term::Terminal terminal(backend);
    app->refresh_ms = 60000;  // far longer than a pass takes, however slow the machine
    ASSERT_TRUE(run_pass(*app, terminal, read, "v"));
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].timeout, std::chrono::milliseconds(60000));
    EXPECT_FALSE(waits[0].news_ends_wait);

    app->services.wake = [] {};
    waits.clear();
    ASSERT_TRUE(run_pass(*app, terminal, read, "v"));  // woken early: news or the clock
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].timeout, kLongestSleep);
    EXPECT_TRUE(waits[0].news_ends_wait);
    EXPECT_FALSE(waits[1].news_ends_wait);
    EXPECT_GT(waits[1].timeout, std::chrono::milliseconds(0));
    EXPECT_LE(waits[1].timeout, std::chrono::milliseconds(60000));

    waits.clear();
    inputs.push_back(Input(term::Event{ch('q')}));
    const auto quit = run_pass(*app, terminal, read, "v");
    ASSERT_TRUE(quit);
    EXPECT_TRUE(*quit) << "a key ends the wait at once";
    EXPECT_EQ(waits.size(), 1u);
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

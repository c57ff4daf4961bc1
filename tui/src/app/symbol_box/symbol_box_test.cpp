/*
 * Tests the symbol box from key press to chosen symbol: when a search starts, which answers are
 * accepted, and what Enter makes active. The fixture replaces the clock and the search launcher,
 * so `wait` decides when a search is due and `run_search` when its answer comes. The last test
 * puts the real launcher back and polls for the answer.
 */
#include "app/symbol_box/symbol_box_keys.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/symbol_box/symbol_search.hpp"
#include "app_fixture.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Key;
using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

SymbolMatch named(std::string name, std::string description = "") {
    SymbolMatch match;
    match.name = std::move(name);
    match.description = std::move(description);
    return match;
}

// Answers searches from a table; an unknown text finds nothing. Safe on any thread while
// `answers` stays unchanged.
class SearchingBroker : public FakeBroker {
  public:
    std::map<std::string, SearchAnswer> answers;

    // Empty until the first search; afterwards the thread that ran the latest one.
    std::optional<std::thread::id> searched_on() const {
        std::lock_guard lock(mutex_);
        return searched_on_;
    }

    // Called on the searching thread while the test may read `searched_on`, so the thread id is
    // written under the lock. The lock does not cover the table lookup.
    Result<std::vector<SymbolMatch>> search_symbol(std::string_view text) const override {
        {
            std::lock_guard lock(mutex_);
            searched_on_ = std::this_thread::get_id();
        }
        const auto it = answers.find(std::string(text));
        return it == answers.end() ? SearchAnswer(std::vector<SymbolMatch>{}) : it->second;
    }

  private:
    // Mutable because `search_symbol` is const yet has to record its thread.
    mutable std::mutex mutex_;
    mutable std::optional<std::thread::id> searched_on_;
};

// The box with the montage on, a clock the test moves, and searches that run only when the
// test runs them (in any order), each recording the text it searched.
class SymbolBoxTest : public AppFixture {
  protected:
    // `broker` and `searching` are the same object: the inherited fixture connects it and records
    // its calls, while the tests fill its answer table.
    SymbolBoxTest() {
        broker = searching;
        connect_fake();
        app->config.montage = MontageConfig{};
        app->services.now = [this] { return now; };
        // Jobs are only queued, so a test can look at the box while a search is under way, or
        // leave an answer outstanding for good.
        app->symbol_box.launch = [this](std::function<void()> job) {
            jobs.push_back(std::move(job));
        };
        searching->answers["MS"] =
            std::vector{named("MS", "Morgan Stanley"), named("MSFT", "Microsoft Corporation"),
                        named("MSTR", "MicroStrategy Inc.")};
    }

    // Moves the clock first and then runs one pass, which is where a search that has become due is
    // started.
    void wait(std::chrono::milliseconds span) {
        now += span;
        pass();
    }

    // Runs the search started `index`-th, then the main loop's pass that reads answers.
    void run_search(std::size_t index) {
        // Runs on the test's own thread; `at` throws if that search was never started.
        jobs.at(index)();
        pass();
    }

    SymbolBox& box() { return app->symbol_box; }

    std::vector<std::string> match_names() {
        std::vector<std::string> names;
        for (const auto& match : box().matches) {
            names.push_back(match.name.value_or("?"));
        }
        return names;
    }

    std::shared_ptr<SearchingBroker> searching = std::make_shared<SearchingBroker>();
    std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
    std::vector<std::function<void()>> jobs;
};

TEST_F(SymbolBoxTest, SlashOpensTheBoxOnlyWithTheMontage) {
    // Without the montage the key must neither open the box nor reach the broker as an order.
    app->config.montage.reset();
    press(ch(U'/'));
    EXPECT_EQ(app->mode, Mode::Main);
    EXPECT_TRUE(broker->calls.empty());
    EXPECT_TRUE(broker->placed.empty());

    app->config.montage = MontageConfig{};
    press(ch(U'/'));
    EXPECT_EQ(app->mode, Mode::SymbolBox);
    EXPECT_EQ(box().text, "");
}

TEST_F(SymbolBoxTest, SearchStartsOnlyOnceTheTextHasSettled) {
    press(ch(U'/'));
    type("m");
    // One millisecond short of the settle time, the latest moment at which no search may have
    // started.
    wait(kSearchSettle - 1ms);
    EXPECT_TRUE(jobs.empty());
    EXPECT_FALSE(box().searching());

    // The wait counts from the last key, so the time already spent after `m` does not help: one
    // millisecond before the new deadline there is still no job.
    type("s");  // a key starts the wait again
    wait(kSearchSettle - 1ms);
    EXPECT_TRUE(jobs.empty());
    wait(1ms);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(box().searching());
    EXPECT_TRUE(app->needs_draw);

    run_search(0);
    EXPECT_FALSE(box().searching());
    EXPECT_EQ(match_names(), (std::vector<std::string>{"MS", "MSFT", "MSTR"}));
    // Further passes over an unchanged text must not search it again.
    for (int i = 0; i < 5; ++i) {
        wait(kSearchSettle);
    }
    EXPECT_EQ(jobs.size(), 1u);  // one search per settled text
}

TEST_F(SymbolBoxTest, EditsAndBackspaceEachSettleIntoTheirOwnSearch) {
    press(ch(U'/'));
    type("msf");
    wait(kSearchSettle);
    press(key(Key::Backspace));
    wait(kSearchSettle);
    ASSERT_EQ(jobs.size(), 2u);
    // Only the second job runs. The first, for "MSF", stays unanswered and must not hold up the
    // matches for "MS".
    run_search(1);
    EXPECT_EQ(box().text, "MS");
    EXPECT_EQ(match_names(), (std::vector<std::string>{"MS", "MSFT", "MSTR"}));

    press(key(Key::Backspace));
    press(key(Key::Backspace));
    // Two presses emptied "MS"; the third meets an empty text and must leave it so.
    press(key(Key::Backspace));  // nothing left to erase
    wait(kSearchSettle);
    EXPECT_EQ(box().text, "");
    EXPECT_TRUE(box().matches.empty());
    EXPECT_EQ(jobs.size(), 2u);  // an empty text is not searched
}

// An answer may arrive after its question has lost its meaning. Each case outdates the search for
// "MS" in another way, then delivers its answer.
TEST_F(SymbolBoxTest, AnswersForAnOutdatedTextAreDropped) {
    enum class Outdate { TypeMore, TypeMoreAndSearch, Reopen };
    const struct {
        const char* name;
        Outdate outdate;
    } cases[] = {
        {"the text changed, its search not yet due", Outdate::TypeMore},
        {"the text changed and its own search runs", Outdate::TypeMoreAndSearch},
        {"the box was closed and opened again", Outdate::Reopen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes index 0 mean this case's first search, not one left over from the case before.
        jobs.clear();
        press(ch(U'/'));
        type("MS");
        wait(kSearchSettle);
        ASSERT_EQ(jobs.size(), 1u);
        if (c.outdate == Outdate::Reopen) {
            // Reopening gives a box that has searched nothing, so an answer from its earlier life
            // must not fill it.
            press({key(Key::Esc), ch(U'/')});
        } else {
            type("F");
            if (c.outdate == Outdate::TypeMoreAndSearch) {
                wait(kSearchSettle);
            }
        }
        run_search(0);
        EXPECT_TRUE(box().matches.empty());
        // Were the dropped answer counted, the box would say "no matches" for a text whose search
        // has not answered.
        EXPECT_FALSE(box().answered);
        EXPECT_EQ(box().message, "");
        // The late first answer must not end the second search either: only the case that started
        // one is still searching.
        EXPECT_EQ(box().searching(), c.outdate == Outdate::TypeMoreAndSearch);
        press(key(Key::Esc));
    }
}

TEST_F(SymbolBoxTest, ArrowsPickAndEnterMakesThePickActive) {
    press(ch(U'/'));
    type("MS");
    wait(kSearchSettle);
    run_search(0);
    EXPECT_EQ(box().picked, 0u);
    // With three matches, the moves cross both ends, 2 to 0 going down and 0 to 2 going up, and
    // stop on 1, which is MSFT.
    const struct {
        term::Key pressed;
        std::size_t picked;
    } moves[] = {{Key::Down, 1}, {Key::Down, 2}, {Key::Down, 0}, {Key::Up, 2}, {Key::Up, 1}};
    for (const auto& move : moves) {
        press(key(move.pressed));
        EXPECT_EQ(box().picked, move.picked);
    }
    // Leaves only the calls made by Enter for the comparison below, which also fixes their order.
    broker->calls.clear();
    press(key(Key::Enter));
    EXPECT_EQ(app->mode, Mode::Main);
    EXPECT_EQ(app->active_symbol, "MSFT");
    EXPECT_TRUE(app->active_symbol_chosen);
    EXPECT_EQ(broker->calls,
              (Calls{"subscribe_quotes MSFT", "subscribe_depth", "subscribe_time_and_sale"}));
    press(ch(U'/'));
    EXPECT_EQ(box().text, "");
    EXPECT_TRUE(box().matches.empty());
}

TEST_F(SymbolBoxTest, EnterWithoutMatchesTakesTheTypedSymbol) {
    const struct {
        const char* name;
        const char* typed;
        bool searched;  // the search ran and found nothing
        std::optional<std::string> active;
    } cases[] = {
        {"before any search", " brk.b ", false, "BRK.B"},
        {"after a search that found nothing", "zzz", true, "ZZZ"},
        {"an empty text chooses nothing", "  ", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the symbol of the previous case could still be there when nothing is chosen.
        app->active_symbol.reset();
        jobs.clear();
        press(ch(U'/'));
        type(c.typed);
        if (c.searched) {
            wait(kSearchSettle);
            run_search(0);
            ASSERT_TRUE(box().answered);
        }
        press(key(Key::Enter));
        EXPECT_EQ(app->active_symbol, c.active);
        EXPECT_EQ(app->mode, c.active ? Mode::Main : Mode::SymbolBox);
        // The blank case did not close the box, so the mode is put back by hand.
        app->mode = Mode::Main;
    }
}

TEST_F(SymbolBoxTest, EscClosesWithoutChoosing) {
    app->active_symbol = "AAPL";
    press(ch(U'/'));
    type("MS");
    wait(kSearchSettle);
    run_search(0);
    press(key(Key::Esc));
    EXPECT_EQ(app->mode, Mode::Main);
    EXPECT_EQ(app->active_symbol, "AAPL");
    EXPECT_FALSE(app->active_symbol_chosen);
    // The search itself is not recorded in `calls`; an empty list means Esc subscribed to nothing.
    EXPECT_TRUE(broker->calls.empty());
}

TEST_F(SymbolBoxTest, AFailedSearchSaysWhyUntilTheTextChanges) {
    searching->answers["MS"] = fail(CoreError::http("search_symbol HTTP 503 busy"));
    press(ch(U'/'));
    type("MS");
    wait(kSearchSettle);
    run_search(0);
    EXPECT_EQ(box().message, "Search error: HTTP error: search_symbol HTTP 503 busy");
    EXPECT_FALSE(box().searching());
    // The edit alone clears the error, with no wait for the next search to settle.
    type("F");
    EXPECT_EQ(box().message, "");
}

TEST_F(SymbolBoxTest, WithoutABrokerNothingIsSearched) {
    app->broker.reset();
    press(ch(U'/'));
    type("MS");
    wait(kSearchSettle);
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(box().message, "Not connected");
    // Choosing needs no connection: the typed text becomes the active symbol all the same.
    press(key(Key::Enter));
    EXPECT_EQ(app->active_symbol, "MS");
}

TEST_F(SymbolBoxTest, OnlyTheFirstMatchesAreKept) {
    std::vector<SymbolMatch> many;
    // Twelve names, S0 to S11. With S7 last, the first eight are kept in the broker's order.
    for (int i = 0; i < 12; ++i) {
        many.push_back(named("S" + std::to_string(i)));
    }
    searching->answers["S"] = many;
    press(ch(U'/'));
    type("S");
    wait(kSearchSettle);
    run_search(0);
    ASSERT_EQ(box().matches.size(), kShownMatches);
    EXPECT_EQ(box().matches.back().name, "S7");
}

TEST_F(SymbolBoxTest, HotkeysActOnTheChosenSymbol) {
    app->state.apply(event::Positions{"A1", {position("AAPL", 100)}});
    // The selected position makes AAPL active on the next pass, which gives the later choice
    // something to override.
    app->positions_view.selected = 0;
    pass();
    ASSERT_EQ(app->active_symbol, "AAPL");
    app->state.apply(event::PriceUpdate{quote("MSFT", 410.0, 410.5)});
    press(ch(U'/'));
    type("MSFT");
    // Enter comes before the text has settled, so no search runs and the typed symbol is taken.
    press(key(Key::Enter));
    // AAPL's row is still selected during this pass, yet the chosen symbol must hold against it.
    pass();
    press(ch(U'@', term::KeyModifiers::Shift));  // buy 2 at the ask
    ASSERT_EQ(broker->placed.size(), 1u);
    EXPECT_EQ(broker->placed[0].symbol, "MSFT");
    // The ask of the MSFT quote, not its bid of 410.0.
    EXPECT_EQ(broker->placed[0].limit_price, 410.5);
}

// An idle loop sleeps until woken: the search's answer must wake it, or the matches wait
// for the next key.
TEST_F(SymbolBoxTest, AnAnswerWakesTheSleepingLoop) {
    int wakes = 0;
    app->services.wake = [&wakes] { ++wakes; };
    press(ch(U'/'));
    type("MS");
    wait(kSearchSettle);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(wakes, 0) << "nothing to take yet";
    // Called directly, not through `run_search`, to show that the job itself wakes the loop,
    // before any pass reads the answer.
    jobs[0]();
    EXPECT_EQ(wakes, 1);
    pass();
    EXPECT_EQ(match_names().size(), 3u);
}

// The real launcher: a thread of its own, answered through the channel on a later pass.
TEST_F(SymbolBoxTest, SearchesRunOnAnotherThread) {
    app->symbol_box.launch = nullptr;
    // Filled before the search starts, because the other thread reads the table without a lock.
    searching->answers["MS"] = std::vector{named("MS")};
    press(ch(U'/'));
    type("MS");
    wait(kSearchSettle);
    ASSERT_TRUE(box().searching());
    // Polls with a pass each time, since answers are taken there, and gives up after 10,000 rounds
    // of at least 1 ms.
    for (int i = 0; i < 10'000 && box().searching(); ++i) {
        std::this_thread::sleep_for(1ms);
        pass();
    }
    ASSERT_FALSE(box().searching());
    EXPECT_EQ(match_names(), std::vector<std::string>{"MS"});
    ASSERT_TRUE(searching->searched_on());
    EXPECT_NE(*searching->searched_on(), std::this_thread::get_id());
}

}  // namespace
}  // namespace velquor::app

#include "app/montage/watchlist_keys.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Key;
using Calls = std::vector<std::string>;
using Symbols = std::vector<std::string>;

class WatchlistKeysTest : public AppFixture {
  protected:
    WatchlistKeysTest() {
        MontageConfig montage;
        montage.watchlist = {"AAPL", "MSFT", "TSLA"};
        app->config.montage = montage;
        app->watchlist = montage.watchlist;
        connect_fake();
        app->state.apply(event::Positions{"A1", {position("AAPL", 100), position("NVDA", 5)}});
        remember({working_order("o1", "QQQ", "2025-01-15T10:00:00")});
    }

    void remember(std::vector<Order> orders) {
        app->state.apply(event::Orders{"A1", std::move(orders)});
        pass();
    }

    // Which panel has the focus, as the titles show it.
    std::string focus() const {
        if (app->montage.watchlist_focused) {
            return "watchlist";
        }
        return app->orders_focused ? "orders" : "positions";
    }
};

TEST_F(WatchlistKeysTest, TabCyclesPositionsOrdersWatchlist) {
    EXPECT_EQ(focus(), "positions");
    const char* expected[] = {"orders", "watchlist", "positions", "orders", "watchlist"};
    for (const char* next : expected) {
        press(key(Key::Tab));
        pass();
        EXPECT_EQ(focus(), next);
    }
    // Entering the watchlist changed neither the active symbol nor the orders selection.
    EXPECT_EQ(app->active_symbol, "QQQ");
    EXPECT_EQ(app->orders_view.selected, 0u);
}

TEST_F(WatchlistKeysTest, TabPassesOverAFoldedWatchlistAndWithoutTheMontage) {
    app->montage.shown.watchlist = false;
    press({key(Key::Tab), key(Key::Tab)});
    EXPECT_EQ(focus(), "positions");
    app->montage.shown.watchlist = true;
    app->config.montage.reset();
    press({key(Key::Tab), key(Key::Tab)});
    EXPECT_EQ(focus(), "positions");
}

TEST_F(WatchlistKeysTest, EnteringSelectsTheActiveSymbolsRowWhenListed) {
    app->positions_view.selected = 0;
    pass();  // AAPL active
    press({key(Key::Tab), key(Key::Tab)});
    EXPECT_EQ(app->montage.watchlist_view.selected, 0u);
}

// ↑↓ make the row's symbol active as the trader's choice: its quote, book and prints are
// asked for, and the old symbol's book and prints given up. The watchlist's quotes are asked
// for with it, the active symbol last, so a backend keeping the most recent lines keeps them.
TEST_F(WatchlistKeysTest, ArrowsSelectARowAndMakeItsSymbolActive) {
    press({key(Key::Tab), key(Key::Tab)});
    pass();
    broker->calls.clear();
    press(key(Key::Down));
    EXPECT_EQ(app->montage.watchlist_view.selected, 0u);
    EXPECT_EQ(app->active_symbol, "AAPL");
    EXPECT_EQ(broker->calls, (Calls{"subscribe_quotes MSFT TSLA AAPL", "subscribe_depth",
                                    "subscribe_time_and_sale"}));
    press(ch(U'j'));
    EXPECT_EQ(app->active_symbol, "MSFT");
    press({key(Key::Up), ch(U'k')});
    EXPECT_EQ(app->montage.watchlist_view.selected, 2u);  // wrapped
    EXPECT_EQ(app->active_symbol, "TSLA");
    pass();
    EXPECT_EQ(app->active_symbol, "TSLA") << "the unmoved orders row does not take it back";
    // The tables' own selections did not move.
    EXPECT_EQ(app->orders_view.selected, 0u);
    EXPECT_FALSE(app->positions_view.selected.has_value());
    app->watchlist.clear();
    press(key(Key::Down));
    EXPECT_EQ(app->active_symbol, "TSLA");
}

TEST_F(WatchlistKeysTest, PlusAddsTheActiveSymbolAndSubscribesItsQuote) {
    press(ch(U'+'));
    EXPECT_EQ(app->status, "No active symbol to add to the watchlist");
    app->positions_view.selected = 1;
    pass();  // NVDA active
    broker->calls.clear();
    press(ch(U'+'));
    EXPECT_EQ(app->watchlist, (Symbols{"AAPL", "MSFT", "TSLA", "NVDA"}));
    EXPECT_EQ(app->status, "Added NVDA to the watchlist");
    EXPECT_EQ(broker->calls, (Calls{"subscribe_quotes NVDA"}));
    press(ch(U'+'));
    EXPECT_EQ(app->status, "NVDA is already in the watchlist");
    EXPECT_EQ(app->watchlist.size(), 4u);
    EXPECT_EQ(app->config.montage->watchlist, (Symbols{"AAPL", "MSFT", "TSLA"}));
}

TEST_F(WatchlistKeysTest, MinusRemovesTheSelectedRowElseTheActiveSymbol) {
    press(ch(U'-'));
    EXPECT_EQ(app->status, "Nothing to remove from the watchlist");  // QQQ is not listed
    app->positions_view.selected = 0;
    pass();  // AAPL active, not focused: the active symbol goes
    press(ch(U'-'));
    EXPECT_EQ(app->status, "Removed AAPL from the watchlist");
    EXPECT_EQ(app->watchlist, (Symbols{"MSFT", "TSLA"}));
    // Focused with the last row selected: that row goes and the selection stays in the list.
    press({key(Key::Tab), key(Key::Tab), key(Key::Up)});
    EXPECT_EQ(app->active_symbol, "TSLA");
    press(ch(U'-'));
    EXPECT_EQ(app->watchlist, (Symbols{"MSFT"}));
    EXPECT_EQ(app->montage.watchlist_view.selected, 0u);
    press(ch(U'-'));
    EXPECT_TRUE(app->watchlist.empty());
    EXPECT_FALSE(app->montage.watchlist_view.selected.has_value());
    EXPECT_EQ(app->config.montage->watchlist, (Symbols{"AAPL", "MSFT", "TSLA"}));
}

TEST_F(WatchlistKeysTest, CloseAndCancelDoNothingInTheWatchlist) {
    press({key(Key::Tab), key(Key::Tab), ch(U'x')});
    EXPECT_EQ(app->status, "Nothing to close or cancel in the watchlist");
    EXPECT_TRUE(std::ranges::none_of(broker->calls, [](const std::string& call) {
        return call.starts_with("cancel_order") || call.starts_with("close_position");
    }));
}

// Without the montage, + and - stay what they were: keys for the hotkeys ("+" cannot be
// bound, "-" can).
TEST_F(WatchlistKeysTest, PlusAndMinusAreHotkeysWithoutTheMontage) {
    app->config.montage.reset();
    app->config.hotkeys = {{1.0, std::nullopt, "Shift+-", "limit_buy"}};
    app->positions_view.selected = 0;
    pass();
    app->state.apply(event::PriceUpdate{quote("AAPL", 10, 11)});
    app->status.clear();
    press(ch(U'+'));
    EXPECT_EQ(app->status, "");
    press(ch(U'-'));
    EXPECT_EQ(app->watchlist, (Symbols{"AAPL", "MSFT", "TSLA"}));
    ASSERT_EQ(broker->placed.size(), 1u);
    EXPECT_EQ(broker->placed[0].symbol, "AAPL");
}

}  // namespace
}  // namespace velquor::app

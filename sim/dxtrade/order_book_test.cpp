/*
 * Checks the shape of generated books, their repeatability and what churning changes. Each
 * generator has a fixed seed, so a failure can be reproduced. The rules for a single level sit in
 * one helper that runs on fresh books and again after every churn round.
 */
#include "order_book.hpp"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace velquor::dxsim {
namespace {

// Sets just what these tests need; the other fields keep their defaults.
SimInstrument instrument(double price) {
    SimInstrument inst;
    inst.symbol = "AAPL";
    inst.price = price;
    inst.tick_size = 0.01;
    return inst;
}

// A failed ASSERT leaves only this helper, not the test that called it.
void expect_sound_level(const SimLevel& level) {
    ASSERT_FALSE(level.makers.empty());
    ASSERT_LE(level.makers.size(), 3u);
    double total = 0;
    std::set<std::string> exchanges;
    for (const auto& maker : level.makers) {
        EXPECT_GE(maker.size, 100);
        EXPECT_EQ(std::fmod(maker.size, 100), 0) << maker.size;
        EXPECT_TRUE(exchanges.insert(maker.exchange).second) << maker.exchange;
        total += maker.size;
    }
    // Exact comparison works because the sizes are small whole numbers, which doubles hold and add
    // without rounding.
    EXPECT_EQ(level.size, total);
}

TEST(OrderBook, LevelsStepOneTickAwayFromTheQuoteOnEachSide) {
    std::mt19937_64 random{7};
    const SimInstrument inst = instrument(189.50);
    const SimBook book = book_around(inst, 12, random);
    ASSERT_EQ(book.bids.size(), 12u);
    ASSERT_EQ(book.asks.size(), 12u);
    // The first level is zero ticks away, so it equals the quote exactly.
    EXPECT_EQ(book.bids.front().price, inst.bid());
    EXPECT_EQ(book.asks.front().price, inst.ask());
    for (std::size_t i = 1; i < 12; ++i) {
        // Steps of 0.01 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(book.bids[i - 1].price - book.bids[i].price, 0.01, 1e-9) << i;
        EXPECT_NEAR(book.asks[i].price - book.asks[i - 1].price, 0.01, 1e-9) << i;
    }
    for (const auto& side : {book.bids, book.asks}) {
        for (const auto& level : side) {
            expect_sound_level(level);
        }
    }
}

TEST(OrderBook, BidsStopAboveZero) {
    std::mt19937_64 random{7};
    const SimBook book = book_around(instrument(0.05), 12, random);
    // The fifth bid would come to about zero, below half a tick, and is left out; the asks have no
    // such limit.
    EXPECT_EQ(book.bids.size(), 4u);  // 0.04, 0.03, 0.02, 0.01
    EXPECT_EQ(book.asks.size(), 12u);
}

TEST(OrderBook, TheSameSeedGivesTheSameBook) {
    std::mt19937_64 first{42};
    std::mt19937_64 second{42};
    EXPECT_EQ(book_around(instrument(50), 10, first), book_around(instrument(50), 10, second));
}

TEST(OrderBook, ChurnRenewsOneLevelsSizesAndKeepsEveryPrice) {
    std::mt19937_64 random{3};
    const SimBook before = book_around(instrument(50), 10, random);
    SimBook book = before;
    std::size_t changed_rounds = 0;
    for (int round = 0; round < 50; ++round) {
        // Copied before the churn, so each round is compared with the one just before it.
        SimBook previous = book;
        churn_book(book, random);
        std::size_t differing = 0;
        for (const auto* sides : {&book.bids, &book.asks}) {
            // Comparing addresses tells which side this is and picks its earlier state.
            const auto& old_side = sides == &book.bids ? previous.bids : previous.asks;
            ASSERT_EQ(sides->size(), old_side.size());
            for (std::size_t i = 0; i < sides->size(); ++i) {
                EXPECT_EQ((*sides)[i].price, old_side[i].price);
                expect_sound_level((*sides)[i]);
                // A differing level adds one, so the sum over both sides counts the changed
                // levels.
                differing += (*sides)[i] != old_side[i];
            }
        }
        EXPECT_LE(differing, 1u);
        changed_rounds += differing;
    }
    EXPECT_GT(changed_rounds, 25u);  // a new level can by chance equal the old one, rarely

    SimBook empty;
    churn_book(empty, random);
    EXPECT_EQ(empty, SimBook{});
}

}  // namespace
}  // namespace velquor::dxsim

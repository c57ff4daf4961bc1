/*
 * Checks the opening quote, the random walk, jump and shift. The walk test copies the quote before
 * every step and holds the returned QuoteChange against the real difference. Generators get fixed
 * seeds, so a failure comes back at the same step on every run.
 */
#include "tws/quote.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velquor::sim {
namespace {

// Fixed instead of read from the clock, so the tests can compare trade times exactly.
constexpr long long kNow = 1736951400;

TEST(TwsSimQuote, OpensWithLastAtThePriceAndATickEitherSide) {
    const auto q = opening_quote(150.50, 0.01, kNow);
    // Exact equality works because price() makes one division of whole numbers, which rounds to
    // the same double as the literal.
    EXPECT_EQ(q.price(q.last), 150.5);
    EXPECT_EQ(q.price(q.bid), 150.49);
    EXPECT_EQ(q.price(q.ask), 150.51);
    EXPECT_EQ(q.anchor, q.last);
    EXPECT_LE(q.low, q.last);
    EXPECT_GE(q.high, q.last);
    EXPECT_EQ(q.last_time, kNow);
}

// Orders rest or fill against this quote: wherever the walk goes, the market stays within
// the band around the price it was given, on the grid, with a sane spread and round lots.
TEST(TwsSimQuote, WalkKeepsItsShapeAndReportsWhatChanged) {
    // 0.05 opens at 5 ticks, where the band would reach below zero, so this price exercises the
    // floor of one tick.
    for (const double price : {150.50, 0.05, 410.00}) {
        auto q = opening_quote(price, 0.01, kNow);
        QuoteRandom random(7);
        int trades = 0;
        int bid_moves = 0;
        for (int step = 0; step < 20000; ++step) {
            const Quote before = q;
            const auto change = walk(q, random, kNow + step);
            ASSERT_GE(q.bid, std::max(1LL, q.anchor - kQuoteBand)) << price << " step " << step;
            ASSERT_LE(q.ask, q.anchor + kQuoteBand) << price << " step " << step;
            ASSERT_GE(q.ask - q.bid, 1) << price << " step " << step;
            ASSERT_LE(q.ask - q.bid, 3) << price << " step " << step;
            ASSERT_TRUE(q.bid_size > 0 && q.bid_size % 100 == 0) << q.bid_size;
            ASSERT_TRUE(q.ask_size > 0 && q.ask_size % 100 == 0) << q.ask_size;
            // Equality checks both directions: a move must be flagged, and a value that stood
            // still must not be.
            ASSERT_EQ(change.bid, q.bid != before.bid);
            ASSERT_EQ(change.ask, q.ask != before.ask);
            ASSERT_EQ(change.bid_size, q.bid_size != before.bid_size);
            ASSERT_EQ(change.ask_size, q.ask_size != before.ask_size);
            if (change.trade) {
                ++trades;
                // walk trades after moving the sides, so the price belongs to the new bid or ask
                // and not to the one in `before`.
                ASSERT_TRUE(change.trade->price == q.bid || change.trade->price == q.ask);
                ASSERT_EQ(q.last, change.trade->price);
                ASSERT_EQ(q.volume, before.volume + change.trade->size);
                ASSERT_EQ(q.last_time, kNow + step);
                ASSERT_EQ(change.high, q.high != before.high);
                ASSERT_EQ(change.low, q.low != before.low);
            } else {
                ASSERT_EQ(q.last, before.last);
                ASSERT_EQ(q.volume, before.volume);
            }
            ASSERT_TRUE(q.low <= q.last && q.last <= q.high);
            bid_moves += change.bid ? 1 : 0;
        }
        // About one step in four trades, some 5000 of 20000, so 2000 leaves wide room. Without
        // these two floors a walk that stood still would pass every check above.
        EXPECT_GT(trades, 2000) << price;
        EXPECT_GT(bid_moves, 2000) << price;
    }
}

std::vector<long long> bids_after(std::uint64_t seed, int steps) {
    auto q = opening_quote(150.50, 0.01, kNow);
    QuoteRandom random(seed);
    std::vector<long long> bids;
    for (int k = 0; k < steps; ++k) {
        walk(q, random, kNow);
        bids.push_back(q.bid);
    }
    return bids;
}

TEST(TwsSimQuote, TheSeedDecidesTheMoves) {
    EXPECT_EQ(bids_after(42, 200), bids_after(42, 200));
    // Two seeds could in principle give equal walks, but both are fixed, so the outcome is the
    // same on each run.
    EXPECT_NE(bids_after(42, 200), bids_after(43, 200));
}

TEST(TwsSimQuote, JumpTradesThereAndTheWalkFollows) {
    auto q = opening_quote(150.50, 0.01, kNow);
    // 170.00 is 17000 ticks, above the opening high of 15075, so the jump must flag a new high and
    // leave the low alone.
    const auto change = jump(q, q.ticks(170.0), kNow + 5);
    ASSERT_TRUE(change.trade);
    EXPECT_EQ(q.price(change.trade->price), 170.0);
    EXPECT_EQ(q.price(q.last), 170.0);
    EXPECT_EQ(q.price(q.bid), 169.99);
    EXPECT_EQ(q.price(q.ask), 170.01);
    EXPECT_TRUE(change.bid && change.ask && change.high);
    EXPECT_FALSE(change.low);
    EXPECT_EQ(q.last_time, kNow + 5);
    // If the anchor had stayed at 15050, the first step would pull the bid back to 15079 at most
    // and fail the lower bound.
    QuoteRandom random(1);
    for (int step = 0; step < 1000; ++step) {
        walk(q, random, kNow);
        ASSERT_GE(q.bid, q.ticks(170.0) - kQuoteBand);
        ASSERT_LE(q.ask, q.ticks(170.0) + kQuoteBand);
    }
}

TEST(TwsSimQuote, ShiftMovesTheQuoteButNotTheLastTrade) {
    auto q = opening_quote(410.00, 0.01, kNow);
    const Quote before = q;
    const auto change = shift(q, 5);
    EXPECT_EQ(q.bid, before.bid + 5);
    EXPECT_EQ(q.ask, before.ask + 5);
    EXPECT_EQ(q.anchor, before.anchor + 5);
    // The bid goes from 40999 to 41004 while last stays at 41000, so after a shift the last price
    // can lie outside the spread.
    EXPECT_EQ(q.last, before.last);
    EXPECT_TRUE(change.bid && change.ask);
    EXPECT_FALSE(change.trade);
}

}  // namespace
}  // namespace velquor::sim

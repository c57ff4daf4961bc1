/*
 * Checks the operations a DepthBook emits, first one by one for a small book, then by replaying
 * them over a long random walk. In the replay a StrictBook plays the client: it sees only the
 * operations, and after each step its rows must equal what depth_rows gives for the quote.
 */
#include "tws/depth_book.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace velquor::sim {
namespace {

constexpr long long kNow = 1736951400;

// A client's book that accepts only what both readings of the depth operations agree on:
// inserts at the end, updates of existing rows, deletes of the last row.
struct StrictBook {
    std::array<std::vector<DepthRow>, 2> sides;

    // The ASSERT macros need a void function and leave only this one on failure, so the caller has
    // to check HasFatalFailure itself.
    void apply(const std::vector<DepthOp>& ops) {
        for (const auto& op : ops) {
            auto& rows = sides[op.side];
            const auto position = static_cast<std::size_t>(op.position);
            switch (op.operation) {
                case kInsertRow:
                    ASSERT_EQ(position, rows.size()) << "insert not at the end";
                    rows.push_back(op.row);
                    break;
                case kUpdateRow:
                    ASSERT_LT(position, rows.size()) << "update of a missing row";
                    rows[position] = op.row;
                    break;
                case kDeleteRow:
                    ASSERT_EQ(position + 1, rows.size()) << "delete not of the last row";
                    rows.pop_back();
                    break;
                default:
                    FAIL() << "operation " << op.operation;
            }
        }
    }

    // depth_rows serves as the reference, so this tests the operations and not how the rows are
    // chosen.
    void expect_matches(const Quote& quote, int rows) const {
        EXPECT_EQ(sides[kBidSide], depth_rows(quote, kBidSide, rows));
        EXPECT_EQ(sides[kAskSide], depth_rows(quote, kAskSide, rows));
    }
};

// Three rows on each of two sides give six inserts, bid before ask at each position, so operation
// k belongs to position k / 2.
TEST(TwsSimDepthBook, BuildsUpByInsertsThenSendsOnlyChanges) {
    auto quote = opening_quote(150.50, 0.01, kNow);
    DepthBook book(3);
    const auto first = book.follow(quote);
    ASSERT_EQ(first.size(), 6u);
    const int sides[] = {kBidSide, kAskSide, kBidSide, kAskSide, kBidSide, kAskSide};
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].operation, kInsertRow) << k;
        EXPECT_EQ(first[k].position, static_cast<int>(k / 2)) << k;
        EXPECT_EQ(first[k].side, sides[k]) << k;
    }
    EXPECT_EQ(first[0].row.price, quote.bid);
    EXPECT_EQ(first[0].row.size, quote.bid_size);
    EXPECT_EQ(first[1].row.price, quote.ask);
    EXPECT_EQ(first[1].row.size, quote.ask_size);
    EXPECT_EQ(first[2].row.price, quote.bid - 1);
    EXPECT_EQ(first[3].row.price, quote.ask + 1);
    EXPECT_TRUE(book.follow(quote).empty()) << "an unchanged quote sends nothing";

    // Only the best row takes its size from the quote, so a new bid size touches that row alone.
    quote.bid_size += 100;
    const auto resized = book.follow(quote);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].operation, kUpdateRow);
    EXPECT_EQ(resized[0].position, 0);
    EXPECT_EQ(resized[0].side, kBidSide);
    EXPECT_EQ(resized[0].row.size, quote.bid_size);
}

// Near zero the bid side thins out and fills up again as the walk moves: rows go and come
// only at the end of the book.
TEST(TwsSimDepthBook, EveryOperationKeepsToTheEndOfTheBook) {
    // The low price starves the bid side, as a bid under 8 ticks cannot fill 8 rows; the high one
    // covers a book with room below it.
    for (const double price : {0.05, 150.50}) {
        auto quote = opening_quote(price, 0.01, kNow);
        QuoteRandom random(11);
        DepthBook book(8);
        // Lives through the whole walk and is never reset, so an error in one step carries into
        // later ones.
        StrictBook client;
        int deletes = 0;
        for (int step = 0; step < 2000; ++step) {
            const auto ops = book.follow(quote);
            client.apply(ops);
            // Stops at the first illegal operation, since comparing books after it would only add
            // noise.
            ASSERT_FALSE(HasFatalFailure()) << price << " step " << step;
            client.expect_matches(quote, 8);
            for (const auto& op : ops) {
                deletes += op.operation == kDeleteRow ? 1 : 0;
            }
            walk(quote, random, kNow);
        }
        // Without a delete the walk would not have exercised shrinking, so the low price must
        // produce at least one.
        if (price < 1) {
            EXPECT_GT(deletes, 0) << "the thin book never shrank";
        }
    }
}

}  // namespace
}  // namespace velquor::sim

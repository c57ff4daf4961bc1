/*
 * Derives depth rows from a quote and turns changes of the quote into row operations. depth_rows
 * computes the rows wanted for one side from the quote alone; DepthBook::follow compares them with
 * the rows already sent, emits the difference and records it as sent. Each returned operation must
 * therefore reach the client, in order, or the two books drift apart.
 */
#include "tws/depth_book.hpp"

#include <algorithm>
#include <string_view>

namespace velquor::sim {

namespace {

constexpr std::array<std::string_view, 7> kDepthVenues = {"NSDQ", "ARCA", "IEX", "BATS",
                                                          "EDGX", "MEMX", "NYSE"};

// Deeper levels keep their venue and size while the quote moves past them, as a resting book
// would; the best row shows the quote itself.
unsigned long long level_hash(long long price, int side) {
    // Unsigned arithmetic wraps on overflow, which is well defined, unlike signed overflow.
    return static_cast<unsigned long long>(price) * 2654435761ULL +
           static_cast<unsigned long long>(side) * 40503ULL;
}

}  // namespace

std::vector<DepthRow> depth_rows(const Quote& quote, int side, int rows) {
    std::vector<DepthRow> out;
    const long long best = side == kBidSide ? quote.bid : quote.ask;
    const long long step = side == kBidSide ? -1 : 1;
    for (int k = 0; k < rows; ++k) {
        // Bids step down and asks step up. A bid of 3 with 8 rows wanted gives 3, 2 and 1, then
        // stops before price 0.
        const long long price = best + step * k;
        if (price < 1) {
            break;
        }
        const auto hash = level_hash(price, side);
        // Deeper sizes run from 100 to 2000 in hundreds. The shift keeps size from following
        // directly from the low bits of the hash.
        const long long size =
            k == 0 ? (side == kBidSide ? quote.bid_size : quote.ask_size)
                   : static_cast<long long>(1 + (hash >> 8) % 20) * 100;
        out.push_back({std::string(kDepthVenues[hash % kDepthVenues.size()]), price, size});
    }
    return out;
}

std::vector<DepthOp> DepthBook::follow(const Quote& quote) {
    // Listed ask first because the arrays are indexed by side code and kAskSide is 0.
    const std::array<std::vector<DepthRow>, 2> target = {depth_rows(quote, kAskSide, rows_),
                                                         depth_rows(quote, kBidSide, rows_)};
    std::vector<DepthOp> ops;
    const std::size_t longest = std::max(target[0].size(), target[1].size());
    for (std::size_t position = 0; position < longest; ++position) {
        for (const int side : {kBidSide, kAskSide}) {
            auto& sent = sent_[side];
            const auto& wanted = target[side];
            if (position >= wanted.size()) {
                continue;
            }
            // Positions rise by one and each insert extends `sent`, so a position is never beyond
            // its end and an insert always appends.
            if (position == sent.size()) {
                ops.push_back({static_cast<int>(position), kInsertRow, side, wanted[position]});
                sent.push_back(wanted[position]);
            } else if (sent[position] != wanted[position]) {
                ops.push_back({static_cast<int>(position), kUpdateRow, side, wanted[position]});
                sent[position] = wanted[position];
            }
        }
    }
    // Surplus rows go from the back: 3 sent and 1 wanted deletes position 2, then 1.
    for (const int side : {kBidSide, kAskSide}) {
        auto& sent = sent_[side];
        while (sent.size() > target[side].size()) {
            ops.push_back({static_cast<int>(sent.size() - 1), kDeleteRow, side, sent.back()});
            sent.pop_back();
        }
    }
    return ops;
}

}  // namespace velquor::sim

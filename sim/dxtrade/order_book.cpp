/*
 * Builds random order books around a quote and later renews single levels in them. Both operations
 * make their levels through level_at, which adds up the makers' sizes, so a level's total agrees
 * with its makers. All randomness comes from the caller's generator, so the same seed and the same
 * calls give the same books.
 */
#include "order_book.hpp"

#include <algorithm>

#include "exchange_codes.hpp"

namespace velquor::dxsim {
namespace {

constexpr double kRoundLot = 100;

// The bound must be above zero, as it is the divisor; results run from 0 to bound - 1.
std::size_t below(std::size_t bound, std::mt19937_64& random) {
    return static_cast<std::size_t>(random() % bound);
}

// One to three different exchanges sharing 1 to 20 round lots, each at least one lot.
std::vector<SimMaker> makers(std::mt19937_64& random) {
    const std::size_t lots = 1 + below(20, random);
    // Capped by the lots, since each maker needs one.
    const std::size_t count = std::min<std::size_t>(lots, 1 + below(3, random));
    const std::size_t first = below(kExchangeCodes.size(), random);
    std::vector<SimMaker> out;
    std::size_t left = lots;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t still_to_serve = count - i - 1;
        // Holds back one lot for each maker still to come, and the last takes what is left. With 5
        // lots and 3 makers the first gets 1 to 3, leaving at least 2.
        const std::size_t share = i + 1 == count ? left : 1 + below(left - still_to_serve, random);
        // Neighbouring table entries from a random start, wrapping at the end, keep the exchanges
        // different.
        out.push_back({kExchangeCodes[(first + i) % kExchangeCodes.size()],
                       static_cast<double>(share) * kRoundLot});
        left -= share;
    }
    return out;
}

SimLevel level_at(double price, std::mt19937_64& random) {
    SimLevel level{price, 0, makers(random)};
    for (const auto& maker : level.makers) {
        level.size += maker.size;
    }
    return level;
}

}  // namespace

SimBook book_around(const SimInstrument& instrument, std::size_t levels, std::mt19937_64& random) {
    SimBook book;
    for (std::size_t i = 0; i < levels; ++i) {
        const double away = static_cast<double>(i) * instrument.tick_size;
        // Half a tick: a level that rounds to a price of zero is no level.
        if (instrument.bid() - away > instrument.tick_size / 2) {
            book.bids.push_back(level_at(instrument.bid() - away, random));
        }
        book.asks.push_back(level_at(instrument.ask() + away, random));
    }
    return book;
}

void churn_book(SimBook& book, std::mt19937_64& random) {
    auto& side = random() % 2 == 0 ? book.bids : book.asks;
    if (side.empty()) {
        return;
    }
    // Only the makers and the total are drawn again; the price is carried over.
    SimLevel& level = side[below(side.size(), random)];
    level = level_at(level.price, random);
}

}  // namespace velquor::dxsim

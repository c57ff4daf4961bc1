#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "sim_records.hpp"

// The order books the simulated platform streams: full books around each quote.
namespace velquor::dxsim {

/// One exchange's shares at a price level.
struct SimMaker {
    std::string exchange;
    double size = 0;

    bool operator==(const SimMaker&) const = default;
};

struct SimLevel {
    double price = 0;
    double size = 0;  // the makers' sizes added up
    std::vector<SimMaker> makers;

    bool operator==(const SimLevel&) const = default;
};

/// Bids best (highest) first, asks best (lowest) first.
struct SimBook {
    std::vector<SimLevel> bids;
    std::vector<SimLevel> asks;

    bool operator==(const SimBook&) const = default;
};

/// A book of `levels` levels a side around the instrument's quote: bids from its bid down,
/// asks from its ask up, one tick apart; each level round lots from one to three exchanges.
SimBook book_around(const SimInstrument& instrument, std::size_t levels, std::mt19937_64& random);

/// Resting orders come and go: one level of a random side gets new sizes. A book without
/// levels stays as it is.
void churn_book(SimBook& book, std::mt19937_64& random);

}  // namespace velquor::dxsim

#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "sim_records.hpp"

// The prints of the simulated tape.
namespace velquor::dxsim {

struct SimPrint {
    std::int64_t time_ms = 0;  // milliseconds since 1970-01-01 UTC
    std::string exchange;
    double price = 0;
    double size = 0;
    std::string type;  // "TRADE", or "ODD_LOT" for fewer than 100 shares

    bool operator==(const SimPrint&) const = default;
};

/// A trade in the instrument's current market at `time_ms`: mostly at its bid or its ask,
/// sometimes at its mark inside the spread; mostly round lots, sometimes an odd lot.
SimPrint next_print(const SimInstrument& instrument, std::int64_t time_ms, std::mt19937_64& random);

/// A trade at `price` itself, as the one that moved the market there.
SimPrint print_at(double price, std::int64_t time_ms);

}  // namespace velquor::dxsim

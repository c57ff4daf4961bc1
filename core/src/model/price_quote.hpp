#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velquor {

/// The latest prices of one symbol; built from the DXtrade stream's quote and trade bodies.
struct PriceQuote {
    std::string symbol;
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> last;
    std::optional<std::int64_t> timestamp;
    std::optional<std::int64_t> volume;
    /// Set by a backend that knows whether its prices are delayed (IBKR without a live
    /// market-data subscription); absent otherwise.
    std::optional<bool> delayed{};

    bool operator==(const PriceQuote&) const = default;
};

void append_debug(std::string& out, const PriceQuote& quote);

}  // namespace velquor

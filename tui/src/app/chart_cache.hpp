#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "market/price_history.hpp"

namespace velquor::app {

/// What the chart's drawing depends on. A symbol's chart points are only appended, have
/// their newest one's price replaced, or leave from the front, so the count, the first
/// point of the window and the newest point tell every change apart.
struct ChartKey {
    std::string symbol;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::size_t points = 0;
    std::size_t window_start = 0;
    PricePoint newest;

    bool operator==(const ChartKey&) const = default;
};

/// The chart as last drawn: rebuilt only when its key changes, so a pass whose events touch
/// neither the active symbol's prices nor the panel's size costs no plotting.
struct ChartCache {
    std::optional<ChartKey> key;
    std::vector<std::string> rows;  // braille rows, top first
    std::optional<double> high;
    std::optional<double> low;
    /// When the oldest plotted point leaves the window by the clock alone (milliseconds since
    /// 1970-01-01 UTC); none without points.
    std::optional<std::int64_t> window_moves_ms;
    /// How many times the rows were built; for tests of the caching.
    std::size_t builds = 0;
};

}  // namespace velquor::app

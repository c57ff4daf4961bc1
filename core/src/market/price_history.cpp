/*
 * Keeps a symbol's chart line as a deque of points in time order, at most one per second. Prints
 * and quotes share one path, which either overwrites the newest point or appends a new one and
 * then trims expired points from the front; the first print closes that path to quotes. Windows
 * are copied out of the deque with their extremes worked out on the way.
 */
#include "market/price_history.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velquor {
namespace {

// Rounds down rather than toward zero: -1 ms belongs to second -1 and 0 ms to second 0, where
// plain division would put both in second 0.
std::int64_t second_of(std::int64_t time_ms) {
    const std::int64_t second = time_ms / 1000;
    return time_ms % 1000 < 0 ? second - 1 : second;
}

}  // namespace

PriceHistory::PriceHistory(std::chrono::milliseconds horizon) : horizon_(horizon) {}

void PriceHistory::add_print(std::int64_t time_ms, double price) {
    from_prints_ = true;
    add(time_ms, price);
}

void PriceHistory::add_quote(std::int64_t time_ms, double price) {
    if (!from_prints_) {
        add(time_ms, price);
    }
}

void PriceHistory::set_horizon(std::chrono::milliseconds horizon) {
    horizon_ = horizon;
    drop_expired();
}

void PriceHistory::add(std::int64_t time_ms, double price) {
    if (!std::isfinite(price)) {
        return;
    }
    if (!points_.empty()) {
        PricePoint& newest = points_.back();
        // A late price is still the latest one known: it belongs to the newest second, so
        // the line never runs backwards in time.
        time_ms = std::max(time_ms, newest.time_ms);
        if (second_of(time_ms) == second_of(newest.time_ms)) {
            newest = PricePoint{time_ms, price};
            return;
        }
    }
    points_.push_back(PricePoint{time_ms, price});
    drop_expired();
}

void PriceHistory::drop_expired() {
    if (points_.empty()) {
        return;
    }
    const std::int64_t newest = points_.back().time_ms;
    const std::int64_t span = horizon_.count();
    // Here newest - span would fall below the smallest int64, so no point can be old enough to
    // expire. Testing for a negative span first keeps this sum from overflowing too.
    if (span < 0 || newest < std::numeric_limits<std::int64_t>::min() + span) {
        return;
    }
    const std::int64_t oldest_kept = newest - span;
    // With span at least 0 the newest point never passes this test, so the loop stops before the
    // deque is empty.
    while (points_.front().time_ms < oldest_kept) {
        points_.pop_front();
    }
}

PriceWindow PriceHistory::since(std::int64_t from_ms) const {
    PriceWindow window;
    // Times only increase along the deque, so everything from the first match on belongs to the
    // window.
    const auto first = std::ranges::find_if(
        points_, [&](const PricePoint& point) { return point.time_ms >= from_ms; });
    window.points.assign(first, points_.end());
    for (const PricePoint& point : window.points) {
        window.high = std::max(window.high.value_or(point.price), point.price);
        window.low = std::min(window.low.value_or(point.price), point.price);
    }
    return window;
}

std::optional<double> quote_chart_price(const PriceQuote& quote) {
    if (quote.last) {
        return quote.last;
    }
    if (quote.bid && quote.ask) {
        return (*quote.bid + *quote.ask) / 2;
    }
    return std::nullopt;
}

}  // namespace velquor

#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "model/price_quote.hpp"

namespace velquor {

/// One chart point: a price at a time in milliseconds since 1970-01-01 UTC.
struct PricePoint {
    std::int64_t time_ms = 0;
    double price = 0.0;

    bool operator==(const PricePoint&) const = default;
};

/// The chart points of a time window, oldest first, with their highest and lowest price
/// (absent when there are no points).
struct PriceWindow {
    std::vector<PricePoint> points;
    std::optional<double> high;
    std::optional<double> low;

    bool operator==(const PriceWindow&) const = default;
};

/// One symbol's recent prices for its chart: those of its quotes until its first print, then
/// only those of its prints (the quote points before stay, so the line does not restart). At
/// most one point per second, carrying the last price of that second, and none more than
/// `horizon` older than the newest, so it stays bounded however fast prices come.
class PriceHistory {
public:
    explicit PriceHistory(std::chrono::milliseconds horizon = std::chrono::minutes(30));

    /// A traded price. From the first one on, quote prices are no longer recorded.
    void add_print(std::int64_t time_ms, double price);
    /// A quote's price; ignored once the symbol has had a print.
    void add_quote(std::int64_t time_ms, double price);

    /// Shortening drops the points that fall outside at once.
    void set_horizon(std::chrono::milliseconds horizon);
    std::chrono::milliseconds horizon() const { return horizon_; }

    /// Whether the points come from prints.
    bool from_prints() const { return from_prints_; }
    /// Every point kept, oldest first.
    const std::deque<PricePoint>& points() const { return points_; }
    /// The points at or after `from_ms`.
    PriceWindow since(std::int64_t from_ms) const;

    bool operator==(const PriceHistory&) const = default;

private:
    std::chrono::milliseconds horizon_;
    bool from_prints_ = false;
    std::deque<PricePoint> points_;

    void add(std::int64_t time_ms, double price);
    void drop_expired();
};

/// The chart price a quote gives: its last price, else the middle of its bid and ask when
/// it has both, else none.
std::optional<double> quote_chart_price(const PriceQuote& quote);

}  // namespace velquor

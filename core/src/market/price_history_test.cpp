/*
 * Exercises PriceHistory through its public calls: merging prices within a second, late prices,
 * expiry by horizon, windows with their extremes, the switch from quotes to prints, and times at
 * the edge of the int64 range. Most tests feed prices at offsets from one fixed whole second and
 * compare the points that remain. The last test covers quote_chart_price, which needs no history.
 */
#include "market/price_history.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velquor {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Being a whole second, offsets 0 to 999 share one second and 1000 starts the next.
constexpr std::int64_t kT0 = 1'700'000'000'000;  // a whole second

std::vector<PricePoint> points(const PriceHistory& history) {
    return {history.points().begin(), history.points().end()};
}

TEST(PriceHistory, KeepsTheLastPriceOfEachSecond) {
    PriceHistory history;
    // The first three quotes fall in one second, so one point survives with the time and price of
    // the last. The quote at 1000 is only 1 ms later but opens a new second.
    history.add_quote(kT0 + 100, 10.0);
    history.add_quote(kT0 + 900, 11.0);
    history.add_quote(kT0 + 999, 12.0);
    history.add_quote(kT0 + 1000, 13.0);
    history.add_quote(kT0 + 5500, 14.0);
    history.add_quote(kT0 + 5501, 15.0);
    EXPECT_THAT(points(history),
                ElementsAre(PricePoint{kT0 + 999, 12.0}, PricePoint{kT0 + 1000, 13.0},
                            PricePoint{kT0 + 5501, 15.0}));
}

TEST(PriceHistory, ALatePriceUpdatesTheNewestSecondInsteadOfGoingBack) {
    PriceHistory history;
    history.add_quote(kT0, 10.0);
    history.add_quote(kT0 + 3000, 11.0);
    // Its time is raised to kT0 + 3000, the newest point's, so it replaces 11.0 there and adds no
    // point at 1000.
    history.add_quote(kT0 + 1000, 12.0);
    EXPECT_THAT(points(history), ElementsAre(PricePoint{kT0, 10.0}, PricePoint{kT0 + 3000, 12.0}));
}

TEST(PriceHistory, DropsPointsOlderThanTheHorizonBeforeTheNewest) {
    PriceHistory history(10s);
    for (int second = 0; second <= 30; ++second) {
        history.add_print(kT0 + second * 1000, 100.0 + second);
    }
    // The cutoff is 30 s - 10 s = 20 s and a point exactly on it stays, so seconds 20 to 30
    // remain, 11 in all.
    ASSERT_EQ(history.points().size(), 11u);
    EXPECT_EQ(history.points().front(), (PricePoint{kT0 + 20'000, 120.0}));
    EXPECT_EQ(history.points().back(), (PricePoint{kT0 + 30'000, 130.0}));

    // No new price is needed for the trim: the cutoff moves to 27 s at once and four points
    // remain.
    history.set_horizon(3s);
    EXPECT_THAT(points(history),
                ElementsAre(PricePoint{kT0 + 27'000, 127.0}, PricePoint{kT0 + 28'000, 128.0},
                            PricePoint{kT0 + 29'000, 129.0}, PricePoint{kT0 + 30'000, 130.0}));
}

TEST(PriceHistory, ManyPricesAcrossLongerThanTheHorizonStayBounded) {
    PriceHistory history(std::chrono::minutes(30));
    // Four prices a second for two hours make 28,800 calls, but just one point per second is
    // stored.
    for (std::int64_t ms = 0; ms < 2 * 3600 * 1000; ms += 250) {
        history.add_print(kT0 + ms, 50.0);
    }
    // The extra one is the point exactly 30 minutes older than the newest, which the inclusive
    // cutoff keeps.
    EXPECT_EQ(history.points().size(), 30u * 60u + 1u);
}

TEST(PriceHistory, WindowGivesPointsFromItsStartWithHighAndLow) {
    PriceHistory history;
    const double prices[] = {10.0, 14.0, 9.0, 12.0, 11.0};
    for (int i = 0; i < 5; ++i) {
        history.add_print(kT0 + i * 1000, prices[i]);
    }
    struct Case {
        std::int64_t from_ms;
        std::size_t count;
        std::optional<double> high;
        std::optional<double> low;
    };
    // The start is inclusive: kT0 + 1000 still takes in the 14.0 point, while 1 ms later the high
    // falls to 12.0. A start after the last point gives no points and no extremes.
    const Case cases[] = {
        {kT0 - 60'000, 5, 14.0, 9.0}, {kT0 + 1000, 4, 14.0, 9.0},
        {kT0 + 1001, 3, 12.0, 9.0},   {kT0 + 3000, 2, 12.0, 11.0},
        {kT0 + 4000, 1, 11.0, 11.0},  {kT0 + 4001, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const PriceWindow window = history.since(c.from_ms);
        EXPECT_EQ(window.points.size(), c.count) << c.from_ms - kT0;
        EXPECT_EQ(window.high, c.high) << c.from_ms - kT0;
        EXPECT_EQ(window.low, c.low) << c.from_ms - kT0;
        // back() on an empty vector is undefined, and the last case yields no points.
        if (c.count > 0) {
            EXPECT_EQ(window.points.back(), (PricePoint{kT0 + 4000, 11.0}));
        }
    }
}

TEST(PriceHistory, QuotesCountOnlyUntilTheFirstPrint) {
    PriceHistory history;
    history.add_quote(kT0, 10.0);
    EXPECT_FALSE(history.from_prints());
    history.add_print(kT0 + 2000, 10.5);
    history.add_quote(kT0 + 4000, 99.0);
    // This one lies in an earlier second than the quote before it; had either been recorded, the
    // price of 10.5 would have changed or a third point appeared.
    history.add_quote(kT0 + 2500, 98.0);
    EXPECT_TRUE(history.from_prints());
    EXPECT_THAT(points(history), ElementsAre(PricePoint{kT0, 10.0}, PricePoint{kT0 + 2000, 10.5}));
}

TEST(PriceHistory, ExtremeTimesAndPricesLeaveItUsable) {
    PriceHistory history(1min);
    // Subtracting the one-minute horizon from this time would overflow, so expiry is skipped and
    // both early points stay.
    history.add_print(std::numeric_limits<std::int64_t>::min(), 1.0);
    history.add_print(std::numeric_limits<std::int64_t>::min() + 1500, 2.0);
    // Non-finite prices must leave the times alone as well: if kT0 became the newest time, the
    // prints at -1 and 0 below would be moved up to it.
    history.add_print(kT0, std::numeric_limits<double>::quiet_NaN());
    history.add_print(kT0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(history.since(std::numeric_limits<std::int64_t>::min()).high, 2.0);
    // Expires both points near the int64 minimum, since its cutoff is -60,001 ms.
    history.add_print(-1, 3.0);  // the second before the epoch, not the one after
    history.add_print(0, 4.0);
    EXPECT_THAT(points(history), ElementsAre(PricePoint{-1, 3.0}, PricePoint{0, 4.0}));
}

TEST(QuoteChartPrice, LastElseMidElseNone) {
    struct Case {
        std::optional<double> bid;
        std::optional<double> ask;
        std::optional<double> last;
        std::optional<double> price;
    };
    // Without a last price, 10.0 and 10.2 give their middle, 10.1; one side alone gives nothing,
    // while a last price needs neither side.
    const Case cases[] = {
        {10.0, 10.2, 10.1, 10.1},
        {10.0, 10.2, std::nullopt, 10.1},
        {10.0, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 10.2, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, 9.0, 9.0},
    };
    for (const Case& c : cases) {
        const PriceQuote quote{"AAPL", c.bid, c.ask, c.last, std::nullopt, std::nullopt, std::nullopt};
        const auto price = quote_chart_price(quote);
        // Stops the test on a mismatch, so that *c.price below is read only when it holds a value.
        ASSERT_EQ(price.has_value(), c.price.has_value());
        if (price) {
            // The middle is computed in floating point, so it may differ from the literal in the
            // last places.
            EXPECT_DOUBLE_EQ(*price, *c.price);
        }
    }
}

}  // namespace
}  // namespace velquor

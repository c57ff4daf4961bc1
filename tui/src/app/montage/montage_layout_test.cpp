/*
 * Checks `montage_layout` from two sides: a table of console sizes next to each folding threshold,
 * then exact rectangles and heights for a few sizes. `tables_row` takes 7 rows off the console
 * height, so the numbers in the cases are console sizes, not the area the layout receives.
 */
#include "app/montage/montage_layout.hpp"

#include <gtest/gtest.h>

namespace velquor::app {
namespace {

// The tables row of a console of `width` × `height`: below the header, money panel and quote
// line, above the footer.
term::Rect tables_row(std::uint16_t width, std::uint16_t height) {
    return term::Rect{0, 6, width, static_cast<std::uint16_t>(height - 7)};
}

// By default the book wants 10 + 3 = 13 rows and the tape 20 + 3 = 23.
MontageConfig sized(std::int64_t levels = 10, std::int64_t prints = 20) {
    MontageConfig config;
    config.depth_levels = levels;
    config.tape_rows = prints;
    return config;
}

// `config` comes last with a default, so a case names one only when it needs other line counts.
struct FoldCase {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
    MontageFit fit;
    MontageConfig config = sized();
};

// The flags stand for watchlist, book, tape and chart in that order. Each constant clears a tail
// of the list, since a panel shows only when those before it do.
constexpr MontageFit kAll{true, true, true, true};
constexpr MontageFit kNoChart{true, true, true, false};
constexpr MontageFit kBookOnly{true, true, false, false};
constexpr MontageFit kWatchlistOnly{true, false, false, false};
constexpr MontageFit kNone{};

TEST(MontageLayoutTest, PanelsFoldChartFirstThenTapeThenBookThenWatchlist) {
    // Widths turn at 60 + 45 = 105 and 105 + 44 = 149. Console height 27 leaves 20 rows, the least
    // heights 6 + 6 + 8; 19 leaves 12, enough for book and tape. Height 16 leaves 9 rows, of which
    // the upper tables get 4, the watchlist's minimum. With one line each, 4 + 4 + 8 = 16 rows
    // need height 23.
    const FoldCase cases[] = {
        {"wide and tall", 160, 48, kAll},
        {"wider still", 220, 60, kAll},
        {"narrowest with the column", 149, 48, kAll},
        {"one cell too narrow for the column", 148, 48, kWatchlistOnly},
        {"narrowest with the watchlist", 105, 48, kWatchlistOnly},
        {"too narrow for the watchlist", 104, 48, kNone},
        {"just tall enough for the chart", 160, 27, kAll},
        {"one row short of the chart", 160, 26, kNoChart},
        {"just tall enough for the tape", 160, 19, kNoChart},
        {"one row short of the tape", 160, 18, kBookOnly},
        {"book of three levels at least", 160, 16, kBookOnly},
        {"too short for a watchlist row", 160, 15, kNone},
        {"short panels when configured short", 160, 23, kAll, sized(1, 1)},
        {"one row short of them", 160, 22, kNoChart, sized(1, 1)},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MontageLayout layout = montage_layout(tables_row(c.width, c.height), c.config);
        EXPECT_EQ(layout.fit, c.fit) << c.width << "×" << c.height;
        // The flags and the rectangles must agree, as a folded panel is one with an empty
        // rectangle.
        EXPECT_EQ(layout.watchlist.empty(), !c.fit.watchlist);
        EXPECT_EQ(layout.book.empty(), !c.fit.book);
        EXPECT_EQ(layout.tape.empty(), !c.fit.tape);
        EXPECT_EQ(layout.chart.empty(), !c.fit.chart);
        // The tables never give way to the montage beyond their least widths.
        EXPECT_GE(layout.orders.width, c.fit.book ? 105 : c.width);
        if (c.fit.watchlist) {
            EXPECT_GE(layout.positions.width, montage_size::kPositionsMinWidth);
        } else {
            EXPECT_EQ(layout.positions.width, c.width);
        }
    }
}

TEST(MontageLayoutTest, WideAndTallShareOut) {
    const MontageLayout layout = montage_layout(tables_row(160, 48), sized());
    // Tables 116 wide: positions 71 beside the watchlist's 45; orders below over 116.
    EXPECT_EQ(layout.positions, (term::Rect{0, 6, 71, 16}));
    EXPECT_EQ(layout.watchlist, (term::Rect{71, 6, 45, 16}));
    EXPECT_EQ(layout.orders, (term::Rect{0, 22, 116, 25}));
    // The column: the book with all ten levels, the chart at its usual 12 rows, the tape the
    // rest (13 prints).
    EXPECT_EQ(layout.book, (term::Rect{116, 6, 44, 13}));
    EXPECT_EQ(layout.tape, (term::Rect{116, 19, 44, 16}));
    EXPECT_EQ(layout.chart, (term::Rect{116, 35, 44, 12}));
}

TEST(MontageLayoutTest, ColumnGrowsOnWideConsolesAndTheChartTakesSpareRows) {
    // Of 73 rows, 53 are spare after the least heights: 7 go to the book, 4 to the chart, 17 to
    // the tape, and the last 25 to the chart again.
    const MontageLayout layout = montage_layout(tables_row(220, 80), sized());
    EXPECT_EQ(layout.book.width, montage_size::kColumnMaxWidth);
    EXPECT_EQ(layout.orders.width, 220 - montage_size::kColumnMaxWidth);
    EXPECT_EQ(layout.book.height, 13);
    EXPECT_EQ(layout.tape.height, 23);  // all 20 prints
    EXPECT_EQ(layout.chart.height, 73 - 13 - 23);
    EXPECT_EQ(layout.chart.bottom(), 79);
}

TEST(MontageLayoutTest, ShortColumnGivesEachPanelItsLeastFirst) {
    // The area has 23 rows and the least heights use 20. The book could take 7 more, so nothing is
    // left for the others.
    const MontageLayout layout = montage_layout(tables_row(160, 30), sized());
    EXPECT_EQ(layout.book.height, 9);  // 3 spare rows all go to the book
    EXPECT_EQ(layout.tape.height, 6);
    EXPECT_EQ(layout.chart.height, 8);
}

}  // namespace
}  // namespace velquor::app

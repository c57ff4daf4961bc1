/*
 * Cuts the tables row into rectangles, and decides which panels fold when room is short.
 * `montage_layout` settles the watchlist first, because `column_rows` reads `fit.watchlist` and
 * makes book, tape and chart each depend on the panel before. Too little width clears those three
 * flags together. The column then comes off the right edge and the tables are split again over
 * what is left.
 */
#include "app/montage/montage_layout.hpp"

#include <algorithm>

#include "term/layout.hpp"

namespace velquor::app {
namespace {

using namespace montage_size;
using term::Rect;

// Clamping before the cast keeps zero, negative or huge configured counts within 1 to 500, so a
// panel wants at most 503 rows.
std::uint16_t lines_of(std::int64_t configured) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(configured, 1, 500));
}

// Rows of a panel that shows `lines` lines under its heading.
std::uint16_t panel_rows(std::uint16_t lines) {
    return static_cast<std::uint16_t>(kPanelFrameRows + lines);
}

struct ColumnRows {
    std::uint16_t book = 0;
    std::uint16_t tape = 0;
    std::uint16_t chart = 0;
};

// Each panel that fits gets its least height; what is left goes to the book up to all its
// levels, then the chart up to its usual height, then the tape up to all its rows, and the rest
// to the chart.
ColumnRows column_rows(std::uint16_t height, const MontageConfig& config, MontageFit& fit) {
    const std::uint16_t levels = lines_of(config.depth_levels);
    const std::uint16_t prints = lines_of(config.tape_rows);
    ColumnRows rows;
    // With 10 levels configured the least is 3 + 3 = 6 rows; with 1 level it is 4.
    rows.book = panel_rows(std::min(levels, kFewestLines));
    fit.book = fit.watchlist && height >= rows.book;
    rows.tape = panel_rows(std::min(prints, kFewestLines));
    fit.tape = fit.book && height >= rows.book + rows.tape;
    rows.chart = kChartMinHeight;
    fit.chart = fit.tape && height >= rows.book + rows.tape + rows.chart;
    // Folded panels must count as zero rows before the subtraction below, or `left` would wrap
    // around.
    if (!fit.chart) {
        rows.chart = 0;
    }
    if (!fit.tape) {
        rows.tape = 0;
    }
    if (!fit.book) {
        return {};
    }
    // For 41 rows and the least heights 6, 6 and 8, 21 are spare: the book takes 7 (13), the chart
    // 4 (12) and the tape the last 10 (16).
    std::uint16_t left = static_cast<std::uint16_t>(height - rows.book - rows.tape - rows.chart);
    const auto grow = [&left](std::uint16_t& rows_of, std::uint16_t wanted) {
        const std::uint16_t more =
            wanted > rows_of ? std::min<std::uint16_t>(left, wanted - rows_of) : 0;
        rows_of = static_cast<std::uint16_t>(rows_of + more);
        left = static_cast<std::uint16_t>(left - more);
    };
    grow(rows.book, panel_rows(levels));
    if (fit.chart) {
        grow(rows.chart, kChartPreferredHeight);
    }
    if (fit.tape) {
        grow(rows.tape, panel_rows(prints));
    }
    if (fit.chart) {
        grow(rows.chart, UINT16_MAX);
    }
    return rows;
}

std::uint16_t column_width(std::uint16_t total) {
    // Below 60 + 45 + 44 = 149 cells there is no column, which the caller reads from the 0.
    if (total < kPositionsMinWidth + kWatchlistWidth + kColumnMinWidth) {
        return 0;
    }
    // A total of 170 gives 54; 149 gives 33, raised to 44; 220 gives 104, cut to 60.
    const int wanted = static_cast<int>(total) - kTablesPreferredWidth;
    return static_cast<std::uint16_t>(std::clamp<int>(wanted, kColumnMinWidth, kColumnMaxWidth));
}

}  // namespace

MontageLayout montage_layout(const Rect& area, const MontageConfig& config) {
    MontageLayout layout;
    const auto split = [](const Rect& part) {
        return term::Layout::vertical(
                   {term::Constraint::percentage(40), term::Constraint::percentage(60)})
            .split(part);
    };
    auto tables = split(area);
    // Only the heights of this first split matter; taking the column off later changes widths
    // alone.
    layout.fit.watchlist = area.width >= kPositionsMinWidth + kWatchlistWidth &&
                           tables[0].height >= kWatchlistMinHeight;
    const ColumnRows rows = column_rows(area.height, config, layout.fit);
    const std::uint16_t column = layout.fit.book ? column_width(area.width) : 0;
    if (column == 0) {
        layout.fit.book = layout.fit.tape = layout.fit.chart = false;
    }
    const Rect left{area.x, area.y, static_cast<std::uint16_t>(area.width - column), area.height};
    tables = split(left);
    layout.positions = tables[0];
    layout.orders = tables[1];
    if (layout.fit.watchlist) {
        layout.positions.width = static_cast<std::uint16_t>(left.width - kWatchlistWidth);
        layout.watchlist =
            Rect{layout.positions.right(), tables[0].y, kWatchlistWidth, tables[0].height};
    }
    if (column == 0) {
        return layout;
    }
    std::uint16_t y = area.y;
    // `y` moves on with each call, so the panels must be stacked from top to bottom. A folded
    // panel has height 0 and leaves `y` where it was.
    const auto stack = [&](std::uint16_t height) {
        const Rect panel{left.right(), y, column, height};
        y = static_cast<std::uint16_t>(y + height);
        return panel;
    };
    layout.book = stack(rows.book);
    layout.tape = stack(rows.tape);
    layout.chart = stack(rows.chart);
    return layout;
}

}  // namespace velquor::app

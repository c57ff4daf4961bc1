#pragma once

#include "app/chart_cache.hpp"
#include "app/first_prices.hpp"
#include "app/table_view.hpp"

namespace velquor::app {

/// Which montage panels the console has room for. Panels fold in a fixed order, the chart
/// first, then the time and sales, then the book, then the watchlist, so the panels shown are
/// always a leading part of watchlist, book, tape, chart.
struct MontageFit {
    bool watchlist = false;
    bool book = false;
    bool tape = false;
    bool chart = false;

    bool operator==(const MontageFit&) const = default;
};

/// What the montage keeps between passes.
struct MontageState {
    /// Tab goes positions → orders → watchlist. While the watchlist has the focus,
    /// `orders_focused` keeps its value, so the table row that last set the active symbol
    /// does not take it back.
    bool watchlist_focused = false;
    /// The selected watchlist row and its scroll offset.
    TableView watchlist_view;
    FirstPrices first_prices;
    ChartCache chart;
    /// The panels the last frame had room for; Tab passes over a folded watchlist.
    MontageFit shown{.watchlist = true, .book = true, .tape = true, .chart = true};
};

}  // namespace velquor::app

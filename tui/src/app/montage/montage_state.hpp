#pragma once

#include "app/montage/chart_cache.hpp"
#include "app/montage/first_prices.hpp"
#include "app/montage/montage_layout.hpp"
#include "app/table_view.hpp"

namespace velquor::app {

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

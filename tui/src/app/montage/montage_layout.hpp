#pragma once

#include <cstdint>

#include "app/montage_state.hpp"
#include "config/config.hpp"
#include "term/rect.hpp"

namespace velquor::app {

/// Where the tables and the montage panels go in the tables row. A folded panel's rectangle
/// is empty.
struct MontageLayout {
    MontageFit fit;
    term::Rect positions;
    term::Rect orders;
    term::Rect watchlist;
    term::Rect book;
    term::Rect tape;
    term::Rect chart;
};

namespace montage_size {
/// The positions table beside the watchlist keeps at least this width.
inline constexpr std::uint16_t kPositionsMinWidth = 60;
inline constexpr std::uint16_t kWatchlistWidth = 45;
/// The watchlist shows while it has room for one symbol under its heading.
inline constexpr std::uint16_t kWatchlistMinHeight = 4;
/// The right-hand column: the book's two sides of 20 cells need 44; wider consoles give it
/// up to 60, which makes room for the venue.
inline constexpr std::uint16_t kColumnMinWidth = 44;
inline constexpr std::uint16_t kColumnMaxWidth = 60;
/// Width the tables keep before the column grows beyond its minimum.
inline constexpr std::uint16_t kTablesPreferredWidth = 116;
/// Rows of the book and tape panels beyond their lines: two borders and a heading.
inline constexpr std::uint16_t kPanelFrameRows = 3;
/// Both show at least three lines (fewer when configured so).
inline constexpr std::uint16_t kFewestLines = 3;
inline constexpr std::uint16_t kChartMinHeight = 8;
inline constexpr std::uint16_t kChartPreferredHeight = 12;
}  // namespace montage_size

/// The tables row `area` cut for the montage of `config`: positions on top (40 %) with the
/// watchlist beside them, orders below, and a right-hand column of book, tape and chart.
/// Panels that do not fit fold away (see `MontageFit`); the tables then take their place.
MontageLayout montage_layout(const term::Rect& area, const MontageConfig& config);

}  // namespace velquor::app

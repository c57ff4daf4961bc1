/*
 * Draws the price chart of the active symbol from rows kept in the app's chart cache. Each draw
 * works out the plot size and a key describing the visible points, and plots again when that key
 * differs from the cached one. The title, border and labels are drawn every time, with the labels'
 * prices taken from the same cache as the line.
 */
#include "app/montage/chart_view.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "app/montage/braille_chart.hpp"
#include "app/number_format.hpp"
#include "app/theme.hpp"
#include "term/block.hpp"

namespace velquor::app {
namespace {

// The high and low labels take this many cells at the right, one more keeps them apart.
constexpr std::uint16_t kLabelCells = 8;
// Narrower plots leave the labels out.
constexpr std::uint16_t kLeastPlotWithLabels = 8;

// A setting of 0 or less counts as one minute, in the title as well as in the window.
std::chrono::milliseconds chart_span(const App& app) {
    return std::chrono::minutes(std::max<std::int64_t>(app.config.montage->chart_minutes, 1));
}

// Labels need at least 8 + 1 + 8 = 17 cells: 28 inner cells leave a plot of 19, while 16 go wholly
// to the plot. `draw_chart` recognises the labels' room by the plot being narrower than the panel.
std::uint16_t plot_width(const term::Rect& inner) {
    return inner.width >= kLeastPlotWithLabels + 1 + kLabelCells
               ? static_cast<std::uint16_t>(inner.width - 1 - kLabelCells)
               : inner.width;
}

// The first point at or after `from_ms`; points are oldest first.
std::size_t window_start(const std::deque<PricePoint>& points, std::int64_t from_ms) {
    // A binary search, which depends on the points being in time order. It returns the number of
    // points when all are older than the window.
    const auto first =
        std::partition_point(points.begin(), points.end(),
                             [from_ms](const PricePoint& p) { return p.time_ms < from_ms; });
    return static_cast<std::size_t>(first - points.begin());
}

void refresh_cache(App& app, const std::string& symbol, std::uint16_t width, std::uint16_t height) {
    ChartCache& cache = app.montage.chart;
    const auto found = app.state.price_histories.find(symbol);
    ChartKey key;
    key.symbol = symbol;
    key.width = width;
    key.height = height;
    std::int64_t from_ms = 0;
    // Without points the key holds just the symbol and size, so an empty chart is cached like any
    // other.
    if (found != app.state.price_histories.end() && !found->second.points().empty()) {
        const auto& points = found->second.points();
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             app.services.now().time_since_epoch())
                             .count();
        from_ms = now - chart_span(app).count();
        key.points = points.size();
        // Changes as time passes and old points leave the window, even when no new price arrives.
        key.window_start = window_start(points, from_ms);
        // Catches a new price for the newest point, which changes neither the count nor the
        // window's start. Whatever else comes to affect the plot must enter the key too, or stale
        // rows stay on screen.
        key.newest = points.back();
    }
    if (cache.key == key) {
        return;
    }
    cache.key = key;
    ++cache.builds;
    const PriceWindow window =
        found != app.state.price_histories.end() ? found->second.since(from_ms) : PriceWindow{};
    cache.high = window.high;
    cache.low = window.low;
    cache.window_moves_ms.reset();
    if (!window.points.empty()) {
        // The first millisecond at which the oldest point is outside the window. A point exactly
        // at the window's start still counts, hence the + 1: with ten minutes, a point at 1000
        // leaves at 601001.
        cache.window_moves_ms = window.points.front().time_ms + chart_span(app).count() + 1;
    }
    // `low` and `high` are read only when the window has points; empty rows tell `draw_chart`
    // there is nothing to plot.
    cache.rows = window.points.empty()
                     ? std::vector<std::string>{}
                     : braille_chart(window.points, *window.low, *window.high, width, height);
}

}  // namespace

void draw_chart(App& app, const term::Rect& area, term::Frame& frame) {
    const auto minutes = chart_span(app).count() / 60000;
    const std::string title = app.active_symbol
                                  ? fmt::format(" Chart {} {}m ", *app.active_symbol, minutes)
                                  : fmt::format(" Chart {}m ", minutes);
    const term::Block block{.title = term::Line(title, theme::title), .border_style = theme::gray};
    frame.render(block, area);
    const term::Rect inner = block.inner(area);
    if (inner.empty()) {
        return;
    }
    term::Buffer& buffer = frame.buffer();
    if (!app.active_symbol) {
        buffer.set_string(inner.x, inner.y, "no active symbol", theme::dark_gray, inner.width);
        return;
    }
    const std::uint16_t width = plot_width(inner);
    // Must run before the cache is read, since the rows and labels below may otherwise belong to
    // another symbol or size.
    refresh_cache(app, *app.active_symbol, width, inner.height);
    const ChartCache& cache = app.montage.chart;
    if (cache.rows.empty()) {
        buffer.set_string(inner.x, inner.y, "no prices yet", theme::dark_gray, inner.width);
        return;
    }
    for (std::size_t row = 0; row < cache.rows.size(); ++row) {
        buffer.set_string(inner.x, static_cast<std::uint16_t>(inner.y + row), cache.rows[row],
                          theme::cyan, width);
    }
    if (width < inner.width) {
        const auto label_x = static_cast<std::uint16_t>(inner.right() - kLabelCells);
        const auto label = [](double price) {
            return fmt::format("{:>{}}", format_price(price), kLabelCells);
        };
        buffer.set_string(label_x, inner.y, label(*cache.high), theme::gray, kLabelCells);
        buffer.set_string(label_x, static_cast<std::uint16_t>(inner.bottom() - 1),
                          label(*cache.low), theme::gray, kLabelCells);
    }
}

}  // namespace velquor::app

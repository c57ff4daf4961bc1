/*
 * Connects the clock and incoming quotes to the montage's stored state, and does nothing while
 * `config.montage` is unset. The chart's deadline becomes a single redraw request, because it is
 * cleared once reached.
 */
#include "app/montage/montage_session.hpp"

#include <chrono>

namespace velquor::app {

std::optional<std::chrono::system_clock::time_point> chart_due(const App& app) {
    const auto& moves = app.montage.chart.window_moves_ms;
    if (!app.config.montage || !moves) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(*moves));
}

void follow_chart_clock(App& app) {
    const auto due = chart_due(app);
    if (due && app.services.now() >= *due) {
        app.needs_draw = true;
        // Plotting again sets the next moment; a folded chart has none.
        app.montage.chart.window_moves_ms.reset();
    }
}

void note_first_price(App& app, const std::string& symbol) {
    if (!app.config.montage) {
        return;
    }
    // The quote must already be in the account state; a symbol without one is skipped.
    if (const auto found = app.state.quotes.find(symbol); found != app.state.quotes.end()) {
        app.montage.first_prices.note(found->second);
    }
}

}  // namespace velquor::app

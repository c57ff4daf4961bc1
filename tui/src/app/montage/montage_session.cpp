#include "app/montage/montage_session.hpp"

#include <chrono>

namespace velquor::app {

void apply_montage_limits(App& app) {
    if (!app.config.montage) {
        return;
    }
    const MontageConfig& montage = *app.config.montage;
    app.state.set_tape_capacity(
        static_cast<std::size_t>(std::max<std::int64_t>(montage.tape_rows, 1)));
    app.state.set_chart_horizon(
        std::chrono::minutes(std::max<std::int64_t>(montage.chart_minutes, 1)));
    app.state.set_clock(app.services.now);
}

void note_first_price(App& app, const std::string& symbol) {
    if (!app.config.montage) {
        return;
    }
    if (const auto found = app.state.quotes.find(symbol); found != app.state.quotes.end()) {
        app.montage.first_prices.note(found->second);
    }
}

}  // namespace velquor::app

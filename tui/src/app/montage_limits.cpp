/*
 * Hands the configured tape length, chart span and clock to the account state.
 */
#include "app/montage_limits.hpp"

#include <algorithm>
#include <chrono>

namespace velquor::app {

void apply_montage_limits(App& app) {
    if (!app.config.montage) {
        return;
    }
    const MontageConfig& montage = *app.config.montage;
    // Raised to at least 1 before the cast, as a negative would become a huge unsigned size.
    app.state.set_tape_capacity(
        static_cast<std::size_t>(std::max<std::int64_t>(montage.tape_rows, 1)));
    app.state.set_chart_horizon(
        std::chrono::minutes(std::max<std::int64_t>(montage.chart_minutes, 1)));
    app.state.set_clock(app.services.now);
}

}  // namespace velquor::app

/*
 * Turns the due moments of several features into one sleep length: the nearest moment wins, an
 * absent one is skipped, and the result stays between zero and `kLongestSleep`.
 */
#include "app/session/pass_wait.hpp"

#include <algorithm>
#include <optional>

#include "app/montage/montage_session.hpp"
#include "app/session/stream_end.hpp"
#include "app/stream_health.hpp"
#include "app/symbol_box/symbol_search.hpp"
#include "app/trading/position_close.hpp"

namespace velquor::app {

std::chrono::milliseconds idle_wait(const App& app) {
    using std::chrono::milliseconds;
    const auto now = app.services.now();
    auto wait = std::chrono::duration_cast<milliseconds>(kLongestSleep);
    for (const auto& due : {reconnect_due(app), stale_due(app), chart_due(app), search_due(app),
                            pending_close_due(app)}) {
        if (due) {
            // Rounded up, so the pass that follows finds the moment come.
            wait = std::min(wait, std::chrono::ceil<milliseconds>(*due - now));
        }
    }
    // A moment already past gives a negative difference, raised to zero here so the caller does
    // not sleep at all.
    return std::max(wait, milliseconds(0));
}

}  // namespace velquor::app

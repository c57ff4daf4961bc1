/*
 * Judges from the time of the last message whether the broker's stream has gone silent, and asks
 * for a redraw when that verdict flips. `start_stream_health` sets the reference time,
 * `note_stream_event` moves it, and `follow_stream_health` compares the verdict with the one last
 * drawn.
 */
#include "app/stream_health.hpp"

#include <fmt/format.h>

namespace velquor::app {

bool stream_stale(const App& app) {
    if (!app.broker || app.stream_ended) {
        return false;  // not connected, or STREAM ENDED already says more
    }
    // A backend's own report outranks the clock: ordinary messages leave it standing until a
    // `StreamStale` with false or a new stream clears it.
    if (app.stream_stale_reported) {
        return true;
    }
    return app.stream_liveness_limit && app.stream_heard &&
           app.services.now() - *app.stream_heard > *app.stream_liveness_limit;
}

bool stream_live(const App& app) { return app.broker && !stream_trouble(app); }

std::optional<std::string> stream_trouble(const App& app) {
    if (app.stream_ended) {
        return "stream ended";
    }
    if (stream_stale(app)) {
        return "stream stale";
    }
    return std::nullopt;
}

void start_stream_health(App& app, std::optional<std::chrono::milliseconds> limit) {
    app.stream_heard = app.services.now();
    app.stream_liveness_limit = limit;
    app.stream_stale_reported = false;
}

void note_stream_event(App& app, const BrokerEvent& event) {
    if (std::holds_alternative<event::Heartbeat>(event)) {
        return;  // our own read timed out: nothing was heard
    }
    app.stream_heard = app.services.now();
    if (const auto* stale = std::get_if<event::StreamStale>(&event)) {
        app.stream_stale_reported = stale->stale;
    }
}

// The extra millisecond matches the strict comparison in `stream_stale`: heard at 0 s with a 75 s
// limit gives 75.001 s.
std::optional<std::chrono::system_clock::time_point> stale_due(const App& app) {
    if (!app.broker || app.stream_ended || app.stream_stale_drawn || !app.stream_liveness_limit ||
        !app.stream_heard) {
        return std::nullopt;
    }
    // Stale once the silence is longer than the limit.
    return *app.stream_heard + *app.stream_liveness_limit + std::chrono::milliseconds(1);
}

void follow_stream_health(App& app) {
    const bool stale = stream_stale(app);
    if (stale == app.stream_stale_drawn) {
        return;
    }
    app.stream_stale_drawn = stale;
    app.needs_draw = true;
    // When the backend reported nothing, the clock decided, so the limit is set and can be read.
    if (stale) {
        app_debug(app.stream_stale_reported
                      ? std::string("stream stale: the backend reports no answer")
                      : fmt::format("stream stale: no message for over {} s",
                                    std::chrono::duration_cast<std::chrono::seconds>(
                                        *app.stream_liveness_limit)
                                        .count()));
    } else if (app.broker && !app.stream_ended) {
        // Disconnecting or an ended stream also turns the verdict false, but neither is a
        // recovery.
        app_debug("stream live again");
    }
}

}  // namespace velquor::app

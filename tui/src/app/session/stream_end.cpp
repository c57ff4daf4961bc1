#include "app/session/stream_end.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace velquor::app {
namespace {

constexpr int kLongestPauseSeconds = 30;
// A reconnect's stream must stay up this long before the pauses start again from 1 s.
constexpr std::chrono::seconds kSteadyStream{60};

// The pause before attempt `attempt` (counted from 1): 1, 2, 4 … 30 s.
std::chrono::seconds pause_before(int attempt) {
    const int doublings = std::min(attempt - 1, 5);
    return std::chrono::seconds(std::min(1 << doublings, kLongestPauseSeconds));
}

void plan_attempt(App& app, int attempt) {
    app.reconnect.attempt = attempt;
    app.reconnect.next = app.services.now() + pause_before(attempt);
    app.status =
        fmt::format("Reconnecting in {} s (attempt {})", pause_before(attempt).count(), attempt);
}

void start_attempt(App& app) {
    const ReconnectSchedule schedule = app.reconnect;
    release_connection(app);
    app.reconnect = schedule;
    app.reconnect.next.reset();
    app_debug(fmt::format("reconnect attempt {}", app.reconnect.attempt));
    start_connect(app);
    if (!app.connecting) {
        plan_next_reconnect(app);  // not even started: try again later
    }
}

}  // namespace

void note_stream_end(App& app, std::string reason) {
    if (!app.broker || app.stream_ended) {
        return;
    }
    app_debug("stream ended: " + reason);
    app.stream_ended = std::move(reason);
    if (app.config.tui.reconnect) {
        app.reconnect.account =
            app.switched_account ? app.switched_account : app.state.current_account_id();
        // A reconnect whose stream did not last goes on with the next, longer pause.
        app.reconnect.up_since.reset();
        plan_attempt(app, app.reconnect.attempt + 1);
    } else {
        app.status = "Stream ended — " + *app.stream_ended + "; press d, then c to reconnect";
    }
}

void follow_reconnect(App& app) {
    if (app.reconnect.up_since && !app.stream_ended &&
        app.services.now() - *app.reconnect.up_since >= kSteadyStream) {
        app.reconnect = {};
        return;
    }
    if (!app.reconnect.next) {
        return;
    }
    app.needs_draw = true;  // the countdown moves
    const auto left = *app.reconnect.next - app.services.now();
    if (left > std::chrono::seconds(0)) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
        app.status = fmt::format("Reconnecting in {} s (attempt {})", seconds,
                                 app.reconnect.attempt);
        return;
    }
    start_attempt(app);
}

std::optional<std::chrono::system_clock::time_point> reconnect_due(const App& app) {
    if (app.reconnect.next) {
        // The status shows the whole seconds left, rounded up: it changes when they drop.
        const auto left = *app.reconnect.next - app.services.now();
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(left);
        const auto one = std::chrono::seconds(1);
        return seconds > one ? *app.reconnect.next - (seconds - one) : *app.reconnect.next;
    }
    if (app.reconnect.up_since && !app.stream_ended) {
        return *app.reconnect.up_since + kSteadyStream;
    }
    return std::nullopt;
}

void plan_next_reconnect(App& app) {
    if (app.reconnect.active()) {
        plan_attempt(app, app.reconnect.attempt + 1);
    }
}

}  // namespace velquor::app

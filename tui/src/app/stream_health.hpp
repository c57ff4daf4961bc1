#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "broker/broker_event.hpp"

namespace velquor::app {

/// True while the held broker's stream is connected but no message has arrived for longer than
/// its liveness limit (the header shows STALE).
bool stream_stale(const App& app);

/// True while a broker is held and its stream delivers: not ended and not STALE. Only then
/// can the application see the account's positions and orders change.
bool stream_live(const App& app);

/// "stream ended" or "stream stale" while the stream is not live; nothing while it is (or
/// while no broker is held).
std::optional<std::string> stream_trouble(const App& app);

/// A new stream was installed: it counts as heard now, with the backend's liveness limit
/// (absent: the backend says itself when it goes stale).
void start_stream_health(App& app, std::optional<std::chrono::milliseconds> limit);

/// One event of the held broker's stream. Everything but the stream's own idle-read
/// `Heartbeat` came from the server.
void note_stream_event(App& app, const BrokerEvent& event);

/// Once a pass: asks for a draw when STALE comes or goes, which no event announces.
void follow_stream_health(App& app);

/// When STALE will show if nothing is heard before; none while it shows already, or when the
/// backend reports staleness itself.
std::optional<std::chrono::system_clock::time_point> stale_due(const App& app);

}  // namespace velquor::app

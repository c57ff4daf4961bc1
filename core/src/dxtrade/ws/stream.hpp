#pragma once

#include <chrono>
#include <memory>

#include "broker/broker_event.hpp"
#include "broker/channel.hpp"
#include "broker/result.hpp"
#include "dxtrade/ws/ws_connection.hpp"

namespace velquor::dxtrade {

/// The stream thread's timings; tests shorten them.
struct StreamSettings {
    std::chrono::nanoseconds read_timeout = std::chrono::seconds(5);  // a Heartbeat each
    std::chrono::nanoseconds periodic_log = std::chrono::seconds(30);
};

/// The Atmosphere server writes its heartbeat after 60 s without another write; a quarter more
/// covers its scheduler and the network. No message for longer: the stream is stale.
inline constexpr std::chrono::seconds kStreamLivenessLimit{75};

/// How `run_stream` ended.
enum class StreamEnd { ReceiverGoneWhileIdle, ReceiverGone, ServerClose, ReadError };

/// The stream thread body: reads frames until the server closes, a read fails or the
/// receiver is gone; sends their events (a `StreamAlive` for a frame that has none, such as
/// the Atmosphere heartbeat or a Ping), a `Heartbeat` per read time-out, answers Pings;
/// after a server close or a read error, a last `StreamEnded` with the reason; writes the
/// "[ws/diag]" lines and closes the connection at the end. Never throws.
StreamEnd run_stream(std::unique_ptr<WsConnection> connection, Sender<BrokerEvent> events,
                     const StreamSettings& settings = {});

/// Writes the "[ws/diag] stream START …" line, sets the read time-out, starts the stream
/// thread with `connection` and returns the receiving end of its event channel. A thread that
/// cannot be started is an `Io` error.
Result<Receiver<BrokerEvent>> start_stream(std::unique_ptr<WsConnection> connection,
                                           const StreamSettings& settings = {});

}  // namespace velquor::dxtrade

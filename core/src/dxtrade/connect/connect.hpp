#pragma once

#include <chrono>
#include <string>

#include "broker/broker_connection.hpp"
#include "broker/result.hpp"
#include "config/config.hpp"
#include "credentials/credential_store.hpp"
#include "dxtrade/ws/stream.hpp"
#include "dxtrade/ws/ws_connection.hpp"
#include "state/account_state.hpp"

namespace velquor::dxtrade {

/// The waits of the connect sequence; tests shorten them.
struct ConnectTimings {
    std::chrono::nanoseconds first_window = std::chrono::seconds(12);
    std::chrono::nanoseconds second_window = std::chrono::seconds(3);
    std::chrono::nanoseconds sync_read_timeout = std::chrono::seconds(15);
    std::chrono::nanoseconds after_switch = std::chrono::seconds(2);
    std::chrono::nanoseconds drain_window = std::chrono::seconds(2);
    std::chrono::nanoseconds drain_read_timeout = std::chrono::milliseconds(500);
    std::chrono::nanoseconds after_route_frame = std::chrono::milliseconds(500);
    StreamSettings stream{};
};

/// What the first stream messages taught.
struct InitialSync {
    AccountState state;
    std::string tracking_id;  // empty when none arrived
};

/// Reads the first frames of a freshly opened stream into a new state: up to the first
/// ACCOUNTS message (first window), then the second window. A Close in the first window is
/// the `WebSocket` error "server closed connection during handshake (stale session)".
Result<InitialSync> initial_sync(WsConnection& connection, const ConnectTimings& timings = {});

/// The whole DXtrade connect on the calling thread: login, stream, account switch, live
/// account guard, default stock route; on failure everything built is released.
Result<BrokerConnection> connect(const Config& config, CredentialStore& credentials,
                                 const ConnectTimings& timings = {});

}  // namespace velquor::dxtrade

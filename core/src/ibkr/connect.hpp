#pragma once

#include <string>
#include <string_view>

#include "broker/broker_connection.hpp"
#include "broker/result.hpp"
#include "config/config.hpp"
#include "ibkr/connect_target.hpp"
#include "ibkr/line_sink.hpp"
#include "ibkr/stream_threads.hpp"

namespace velquor::ibkr {

/// What a connect takes besides the configuration. The defaults are the application's.
struct ConnectOptions {
    /// Counts connect attempts for the client id; the process-wide counter when null.
    ClientIdCounter* client_ids = nullptr;
    /// Receives the "[ibkr] …" lines of the connect, the backend and its threads; standard
    /// error when empty.
    LineSink log;
    /// Pace of the position poller.
    PollPace poll;
};

/// Connects to TWS or IB Gateway as configured (`gateway_address`, `client_id`, the account's
/// `id` and `allow_live`), loads the current account's positions, open orders and money
/// figures into a fresh `AccountState`, and opens the P&L and order-update subscriptions that
/// `start_stream` hands to the stream threads. Failures are `Configuration` errors, except a
/// live current account without `allow_live` (`LiveAccountGuard`). Blocks; meant for the
/// application's connection thread. A failed connect leaves nothing open or running.
Result<BrokerConnection> connect(const Config& config, ConnectOptions options = {});

/// What to tell the user after a failed TCP connect or handshake, chosen by searching the
/// client's error text: a hint about a rejected connection or one about TWS not running, or
/// nothing.
std::string_view connect_failure_hint(std::string_view error);

}  // namespace velquor::ibkr

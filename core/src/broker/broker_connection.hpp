#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "broker/broker.hpp"
#include "broker/broker_event.hpp"
#include "broker/channel.hpp"
#include "broker/result.hpp"
#include "state/account_state.hpp"

namespace velquor {

/// Starts a backend's background threads; returns the receiving end of its event channel.
/// One-shot: a connection's stream is started exactly once.
using StartStream = std::move_only_function<Result<Receiver<BrokerEvent>>()>;

/// What a successful connect hands to the application.
struct BrokerConnection {
    AccountState state;              // already holds what was learned while connecting
    std::shared_ptr<Broker> broker;  // shared with the backend's threads
    StartStream start_stream;
    /// The longest silence of a healthy stream: no message for longer means the connection is
    /// stale. Absent when the backend checks its connection itself and says so with
    /// `StreamStale` events.
    std::optional<std::chrono::milliseconds> stream_liveness_limit;
};

}  // namespace velquor

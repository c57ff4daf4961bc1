#pragma once

#include <functional>
#include <memory>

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
};

}  // namespace velquor

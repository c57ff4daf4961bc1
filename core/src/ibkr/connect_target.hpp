#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "config/config.hpp"

namespace velquor::ibkr {

/// Where TWS or IB Gateway is looked for when the configuration names no address.
inline constexpr const char* kDefaultGatewayAddress = "127.0.0.1:4002";
/// The client id used when the configuration names none.
inline constexpr std::int32_t kDefaultClientId = 2001;

/// Counts connect attempts, so that each attempt of a run asks TWS for a client id of its
/// own (TWS may keep an id "in use" for a while after an unclean disconnect).
/// Thread-safety: `next_attempt` is safe from any thread.
class ClientIdCounter {
public:
    /// The number of attempts counted before this one (0 for the first), then counts one.
    std::int32_t next_attempt() { return attempts_.fetch_add(1); }

private:
    std::atomic<std::int32_t> attempts_{0};
};

/// The counter every connect of this process shares.
ClientIdCounter& process_client_ids();

/// The address and client id of one connect attempt.
struct ConnectTarget {
    std::string address;
    std::int32_t client_id = 0;

    bool operator==(const ConnectTarget&) const = default;
};

/// `gateway_address`, else the default address; `client_id`, else the default id, plus the
/// number of earlier attempts (wrapping around rather than overflowing).
ConnectTarget connect_target(const BrokerConfig& broker, std::int32_t earlier_attempts);

}  // namespace velquor::ibkr

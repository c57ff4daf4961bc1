/*
 * Works out the address and client id of one connect attempt from the configuration, the defaults
 * and the count of earlier attempts.
 */
#include "ibkr/connect_target.hpp"

namespace velquor::ibkr {

ClientIdCounter& process_client_ids() {
    static ClientIdCounter counter;
    return counter;
}

ConnectTarget connect_target(const BrokerConfig& broker, std::int32_t earlier_attempts) {
    const std::int32_t base = broker.client_id.value_or(kDefaultClientId);
    // Unsigned addition wraps by definition, whereas signed overflow would be undefined behaviour.
    const auto sum =
        static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(earlier_attempts);
    return {broker.gateway_address.value_or(kDefaultGatewayAddress),
            static_cast<std::int32_t>(sum)};
}

}  // namespace velquor::ibkr

/*
 * Maps the `[broker]` table to the backend's switches; a `market_data` text other than "live" or
 * "delayed" leaves market data off.
 */
#include "ibkr/backend_settings.hpp"

namespace velquor::ibkr {

BackendSettings backend_settings(const BrokerConfig& broker) {
    BackendSettings settings;
    if (broker.market_data == "live") {
        settings.market_data = MarketDataMode::Live;
    } else if (broker.market_data == "delayed") {
        settings.market_data = MarketDataMode::Delayed;
    }
    settings.close_positions = broker.close_positions;
    return settings;
}

}  // namespace velquor::ibkr

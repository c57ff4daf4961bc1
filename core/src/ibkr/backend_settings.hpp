#pragma once

#include <optional>

#include "config/config.hpp"
#include "ibkr/market_feed.hpp"

namespace velquor::ibkr {

/// The opt-in parts of the IBKR backend; all off by default.
struct BackendSettings {
    /// Quotes, depth and time & sales from TWS; absent: the backend asks for none.
    std::optional<MarketDataMode> market_data;
    /// Positions close by a market order for the opposite side.
    bool close_positions = false;

    bool operator==(const BackendSettings&) const = default;
};

/// The settings of the `[broker]` table; the configuration reader has checked their values.
BackendSettings backend_settings(const BrokerConfig& broker);

}  // namespace velquor::ibkr

#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "broker/result.hpp"
#include "ibkr/market_wishes.hpp"
#include "ibkr/shutdown_flag.hpp"
#include "ibkr/tws/connection.hpp"

namespace velquor::ibkr {

/// What the IBKR backend object and its stream threads share: the shutdown flag, the handle
/// to the TWS client and the current account.
/// Thread-safety: every member is safe from any thread; the client and the account have
/// separate locks and no member holds both.
class BackendState {
public:
    BackendState(std::shared_ptr<tws::Connection> client, std::string account);
    ~BackendState();
    BackendState(const BackendState&) = delete;
    BackendState& operator=(const BackendState&) = delete;

    /// A clone of the client handle; `Configuration` "IBKR client disconnected" once it is
    /// gone. The caller's clone keeps the client open only while the caller holds it.
    Result<std::shared_ptr<tws::Connection>> client() const;
    /// Removes the handle and returns it (empty when it was already gone).
    std::shared_ptr<tws::Connection> take_client();

    std::string account() const;
    void set_account(std::string_view account);

    /// Asks the position poller for the positions now rather than at its next round: a fill
    /// has changed them, and decisions made on the old ones would be wrong.
    void request_positions() const {
        positions_requested_ = true;
        shutdown_.wake();
    }
    /// Sleeps up to `tick`, less when positions are asked for; false once shut down.
    bool wait_tick(std::chrono::milliseconds tick) const {
        return !shutdown_.wait_for(tick, [this] { return positions_requested_.load(); });
    }
    /// Whether positions were asked for since the last call; clears the request.
    bool take_positions_request() const { return positions_requested_.exchange(false); }

    /// What the application asked of the market data, for the market-data thread.
    MarketWishes& market_wishes() const { return market_wishes_; }

    ShutdownFlag& shutdown() { return shutdown_; }
    const ShutdownFlag& shutdown() const { return shutdown_; }

private:
    ShutdownFlag shutdown_;
    mutable std::mutex client_mutex_;
    std::shared_ptr<tws::Connection> client_;
    mutable std::mutex account_mutex_;
    std::string account_;
    mutable std::atomic<bool> positions_requested_{false};
    mutable MarketWishes market_wishes_;
};

}  // namespace velquor::ibkr

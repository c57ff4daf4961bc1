#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "broker/broker_connection.hpp"
#include "ibkr/backend_state.hpp"
#include "ibkr/line_sink.hpp"
#include "ibkr/market_feed.hpp"
#include "ibkr/liveness_probe.hpp"
#include "ibkr/shutdown_flag.hpp"
#include "ibkr/tws/subscription.hpp"
#include "ibkr/tws/types.hpp"

namespace velquor::ibkr {

/// How the position poller paces itself.
struct PollPace {
    /// One step of the poller's sleep.
    std::chrono::milliseconds tick{1000};
    /// Positions are requested after every this many ticks (first after that many).
    int ticks_per_poll = 10;
    /// Waits out one tick; false when the poller must stop. Empty: sleeps `tick`, waking at
    /// once when the shutdown flag is set.
    std::function<bool(const ShutdownFlag&)> wait_tick;
    /// The liveness check, looked at once a tick.
    ProbeTimings liveness;
    /// How long positions asked for by a fill wait before they are read, so the fill's order
    /// news (sent by TWS first) reaches the application before the positions that hold it.
    std::chrono::milliseconds settle{100};
};

/// The stream threads of one connection. The position poller owns the other two and joins
/// them when it ends; this joins the poller.
/// Thread-safety: `adopt` and `join` are safe from any thread except the stream threads.
class StreamThreads {
public:
    StreamThreads() = default;
    StreamThreads(const StreamThreads&) = delete;
    StreamThreads& operator=(const StreamThreads&) = delete;
    /// Joins: the owner must have made the threads stop first (shutdown flag, closed client).
    ~StreamThreads();

    void adopt(std::thread poller);
    /// Waits until the poller, and so every stream thread, has ended. Idempotent.
    void join();

private:
    std::mutex mutex_;
    std::thread poller_;
};

/// Everything the stream threads of one connection start from.
struct StreamParts {
    std::shared_ptr<BackendState> state;
    tws::Subscription<tws::Pnl> pnl;
    tws::Subscription<tws::OrderEvent> orders;
    /// Market data, when the backend asks TWS for it.
    std::optional<tws::Subscription<tws::MarketMessage>> market;
    MarketDataMode market_mode = MarketDataMode::Live;
    MarketFeedLimits market_limits;
    PollPace pace;
    LineSink log;
    std::shared_ptr<StreamThreads> threads;
};

/// The one-shot `start_stream` of a connection: creates the event channel, starts the position
/// poller (which first starts the P&L and order-stream threads) and returns the receiving end.
/// A second call fails.
StartStream make_start_stream(StreamParts parts);

}  // namespace velquor::ibkr

#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velquor::sim {

/// The requests the simulator tells apart, for switches and for counting what arrived.
enum class RequestKind {
    StartApi,
    ManagedAccounts,
    Ids,
    Positions,
    CancelPositions,
    OpenOrders,
    AllOpenOrders,
    AutoOpenOrders,
    PlaceOrder,
    CancelOrder,
    ContractDetails,
    MatchingSymbols,
    AccountSummary,
    CancelAccountSummary,
    Pnl,
    CancelPnl,
    CurrentTime,
    MarketDataType,
    MarketData,
    CancelMarketData,
    MarketDepth,
    CancelMarketDepth,
    TickByTick,
    CancelTickByTick,
};

/// What the account may see of market data, for every symbol alike.
enum class MarketDataEntitlement {
    Live,         ///< live data at any requested type
    DelayedOnly,  ///< delayed data at type 3 or 4; refused at 1 or 2; no depth, no tick-by-tick
    None,         ///< nothing
};

struct TwsSimOptions {
    std::uint16_t port = 0;  ///< 0 picks a free port on 127.0.0.1
    int server_version = 178;  ///< the simulator's maximum: 178, or 176/177 for older layouts
    std::chrono::milliseconds pnl_interval{1000};  ///< between two pnl messages
    int open_order_trailing_fields = 0;  ///< empty fields appended to every openOrder
    /// Between two random-walk steps of the quotes somebody watches; 0: only `step_quotes()`,
    /// `set_price()` and fills move them.
    std::chrono::milliseconds quote_interval{250};
    std::uint64_t seed = 20250102;  ///< seeds the walk: the same seed, the same moves
};

/// A simulated TWS on 127.0.0.1 for tests and demos: a scripted brokerage (a paper account
/// "DU111", a live account "U222", a few NASDAQ stocks) spoken to over the TWS socket
/// protocol. Thread-safety: every member may be called from any thread; the switches take
/// effect for the next connection or request they govern.
class TwsSim {
public:
    explicit TwsSim(TwsSimOptions options = {});
    ~TwsSim();
    TwsSim(const TwsSim&) = delete;
    TwsSim& operator=(const TwsSim&) = delete;

    /// Binds and starts accepting; false (see `last_error()`) when binding fails.
    bool start();
    /// The port bound by `start()`.
    std::uint16_t port() const;
    /// Closes the listener and every connection and joins every thread. Idempotent.
    void stop();
    std::string last_error() const;

    // Fault switches.
    /// Closes the listener for good: later connects are refused by the system.
    void refuse_connections();
    /// Accepts, then closes at once without a word (a host TWS does not trust).
    void set_close_on_accept(bool on);
    /// Reads the handshake, then resets the connection instead of replying.
    void set_reset_during_handshake(bool on);
    /// Leaves requests of `kind` unanswered.
    void set_stall(RequestKind kind, bool on);
    /// Closes the connection when a request of `kind` arrives (nullopt: never).
    void set_drop_on(std::optional<RequestKind> kind);
    /// Keeps an account-summary slot taken after its cancel, as some TWS builds do.
    void set_summary_cancel_keeps_slot(bool on);
    /// Refuses new orders with error 321, as TWS does while its API is read-only.
    void set_read_only(bool on);
    /// Rejects new orders with error 201 "Order rejected - reason:<reason>" (nullopt: accept).
    void set_reject_orders(std::optional<std::string> reason);
    /// Holds the messages of every fill (execution, order status) back for `delay`, as a TWS
    /// slow to report executions does; the order is filled at once, so a cancel meanwhile is
    /// refused. 0: report at once.
    void set_fill_report_delay(std::chrono::milliseconds delay);
    /// Closes every open connection now.
    void drop_connections();

    // Market data.
    /// Governs market-data, depth and tick-by-tick requests from now on; running
    /// subscriptions keep what they had.
    void set_market_data(MarketDataEntitlement entitlement);
    /// Without depth, every depth request draws error 10092.
    void set_depth_available(bool on);
    /// Moves `symbol`'s market to `price` at once: a trade there, quoted a tick either side;
    /// subscribers get the changes. False for an unknown symbol.
    bool set_price(std::string_view symbol, double price);
    /// One random-walk step of every watched quote now, as the quote interval's timer does.
    void step_quotes();

    /// How many requests of `kind` have arrived since start.
    int request_count(RequestKind kind) const;
    /// Waits until at least `count` requests of `kind` arrived; false after `timeout`.
    bool wait_for_requests(RequestKind kind, int count, std::chrono::milliseconds timeout) const;
    /// Connections that completed startApi and are still open.
    int session_count() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::sim

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "broker/result.hpp"
#include "ibkr/tws/framing.hpp"
#include "ibkr/tws/market_data.hpp"
#include "ibkr/tws/socket.hpp"
#include "ibkr/tws/subscription.hpp"
#include "ibkr/tws/types.hpp"

namespace velquor::tws {

/// How to reach TWS and how long to wait for it.
struct ConnectOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 4002;
    int client_id = 0;
    /// TCP connect and handshake reply.
    std::chrono::milliseconds connect_timeout{5000};
    /// From startApi until both managedAccounts and nextValidId have arrived.
    std::chrono::milliseconds ready_timeout{10000};
    /// Every blocking request until its end marker.
    std::chrono::milliseconds request_timeout{10000};
    /// A cancel until TWS confirms or refuses it.
    std::chrono::milliseconds cancel_timeout{5000};
    /// Every error message no request took: connection-level notices (id -1, codes such as
    /// 2104, 2106, 2158) and errors about orders. Runs on the reader thread; must not block
    /// nor own the connection.
    std::function<void(const ErrorMessage&)> on_error;
    /// Diagnostics (skipped or undecodable messages). Runs on the reader thread.
    std::function<void(std::string_view)> on_log;
};

/// Splits "host:port" (an IPv6 host in brackets: "[::1]:4002").
Result<std::pair<std::string, std::uint16_t>> split_address(std::string_view address);

/// How a cancel ended. TWS has no dedicated reply, so the end is read from what follows.
enum class CancelEnd {
    Cancelled,  ///< orderStatus Cancelled/ApiCancelled, or error 202
    Refused,    ///< error 10147 (unknown order), 10148 or 161 (not cancellable)
    TimedOut,   ///< nothing conclusive within the cancel time-out
    Closed,     ///< the connection ended after the cancel went out
};

struct CancelResult {
    CancelEnd end = CancelEnd::TimedOut;
    std::string status;                  ///< the orderStatus text when one ended the wait
    std::optional<ErrorMessage> error;   ///< the error message when one ended the wait
};

/// One API session with TWS or IB Gateway, with a reader thread ("tws-reader") that routes
/// answers to waiting callers and pushes order events and P&L to subscribers.
/// Thread-safety: every public member may be called from any thread at any time; requests
/// TWS cannot tell apart (positions, open orders, account summaries) are serialized inside.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    /// Connects, performs the handshake, sends startApi and waits until managedAccounts and
    /// nextValidId have arrived. Failure texts carry the system's words ("Connection refused",
    /// "connection reset") and "failed to fill whole buffer" when TWS closes the handshake.
    static Result<std::shared_ptr<Connection>> connect(ConnectOptions options);
    /// The same over a stream that is already open (`options`' host and port are not used):
    /// tests and fuzzing feed it from memory.
    static Result<std::shared_ptr<Connection>> connect(ConnectOptions options,
                                                       std::unique_ptr<Socket> socket);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int server_version() const { return server_version_; }
    const std::string& connection_time() const { return connection_time_; }
    int client_id() const { return options_.client_id; }
    /// The accounts TWS announced last, in TWS's order.
    std::vector<std::string> managed_accounts() const;
    bool is_connected() const;
    /// Why the connection ended; nullopt while it is up.
    std::optional<CoreError> close_reason() const;
    /// When TWS last sent anything (the connect, before its first message).
    std::chrono::steady_clock::time_point last_received() const;
    /// Sends reqCurrentTime without waiting: its answer, like any message, moves
    /// `last_received`, which is what a liveness probe looks for.
    Result<void> request_current_time();

    /// Asks TWS for the managed accounts again and returns its answer.
    Result<std::vector<std::string>> request_managed_accounts();
    /// Asks TWS for the next valid order id; the local counter never goes backwards.
    Result<int> request_next_valid_id();
    /// Takes the next order id from the counter seeded by nextValidId (atomic).
    Result<int> next_order_id();

    /// Every position of every account of the login. The first call subscribes and waits for
    /// positionEnd; the subscription then stays open and keeps a table current, which later
    /// calls return at once.
    Result<std::vector<Position>> positions();
    /// Called on the reader thread for each position TWS reports after the subscription's
    /// first positionEnd (a fill moved it). Must not block nor own the connection.
    void set_positions_listener(std::function<void()> listener);
    /// This client's working orders, up to openOrderEnd.
    Result<std::vector<OpenOrder>> open_orders();
    /// Every working order of the login (any client, and orders entered in TWS).
    Result<std::vector<OpenOrder>> all_open_orders();

    /// Sends the order; answers arrive on the order-update subscription.
    Result<void> place_order(int order_id, const Contract& contract, const Order& order);
    /// Sends a cancel and waits for what ends it (see `CancelEnd`).
    Result<CancelResult> cancel_order(int order_id);

    /// Every contract matching `contract` up to contractDetailsEnd; empty when TWS knows none
    /// (error 200).
    Result<std::vector<ContractDetails>> contract_details(const Contract& contract);
    /// Up to 16 contracts whose symbol or name matches `pattern`.
    Result<std::vector<ContractDescription>> matching_symbols(std::string_view pattern);
    /// One snapshot up to accountSummaryEnd, then the request is cancelled. Empty when TWS
    /// refuses for now because too many summaries are running (error 322).
    Result<std::vector<AccountSummaryValue>> account_summary(std::string_view group,
                                                             std::string_view tags);

    /// Account P&L snapshots for `account` until cancelled or the connection ends. A reader
    /// that falls behind finds the newest 64 waiting; older ones are dropped.
    Result<Subscription<Pnl>> subscribe_pnl(std::string_view account,
                                            std::string_view model_code = {});
    /// Every openOrder, orderStatus, openOrderEnd and order error of this connection. The
    /// first subscriber also gets those that arrived before it (at most 10,000).
    Result<Subscription<OrderEvent>> subscribe_order_updates();

    /// Every tick, depth row, tick-by-tick trade and market-data error of the requests below,
    /// for one subscriber (a second call replaces the first). Messages for ids no longer
    /// requested are dropped.
    Result<Subscription<MarketMessage>> subscribe_market_data();
    /// Wakes the market-data subscriber with a `MarketDataNudge`.
    void nudge_market_data();
    Result<void> request_market_data_type(MarketDataKind kind);
    /// Each request returns the id its answers carry.
    Result<int> request_market_data(const Contract& contract);
    Result<int> request_market_depth(const Contract& contract, int rows, bool smart_depth);
    Result<int> request_tick_by_tick(const Contract& contract, std::string_view tick_type);
    /// Stop a request and forget its id.
    void cancel_market_data(int request_id);
    void cancel_market_depth(int request_id, bool smart_depth);
    void cancel_tick_by_tick(int request_id);
    /// Forgets the id of a request TWS has ended itself (a refusal), sending nothing.
    void forget_market_request(int request_id);

    /// Closes the socket; every waiter and subscription ends. Idempotent.
    void close();

private:
    template <class T>
    struct Collect {
        std::vector<T> items;
        bool done = false;
        std::optional<CoreError> error;
    };
    struct CancelWait {
        int order_id = 0;
        bool done = false;
        CancelResult result;
        std::optional<CoreError> error;
    };

    Connection(ConnectOptions options, std::unique_ptr<Socket> socket);

    // Protocol steps of connect.
    Result<void> send_handshake();
    Result<void> read_server_reply();
    Result<void> send_start_api();
    Result<void> start_reader();
    Result<void> wait_ready();

    // Reader thread.
    void reader_loop();
    void dispatch(const std::vector<std::string>& fields);
    void on_managed_accounts(const std::vector<std::string>& fields);
    void on_next_valid_id(const std::vector<std::string>& fields);
    void on_position(const std::vector<std::string>& fields);
    void on_position_end();
    void on_open_order(const std::vector<std::string>& fields);
    void on_order_status(const std::vector<std::string>& fields);
    void on_open_order_end();
    void on_contract_details(const std::vector<std::string>& fields);
    void on_contract_details_end(const std::vector<std::string>& fields);
    void on_symbol_samples(const std::vector<std::string>& fields);
    void on_account_summary(const std::vector<std::string>& fields);
    void on_account_summary_end(const std::vector<std::string>& fields);
    void on_pnl(const std::vector<std::string>& fields);
    template <class Decode>
    void on_market_message(const std::vector<std::string>& fields, Decode decode);
    bool route_market_error(const ErrorMessage& error);
    void push_market_message(MarketMessage message);
    void on_error(const std::vector<std::string>& fields);
    bool route_request_error(const ErrorMessage& error);
    void route_order_error(const ErrorMessage& error);
    void push_order_event(const OrderEvent& event);
    void fail_request(int request_id, const CoreError& error);
    void end_all(CoreError reason);
    void log(std::string_view text) const;

    // Caller side.
    Result<void> send(std::string_view payload);
    int allocate_request_id();
    void raise_order_id(int at_least);
    template <class T, class Attach, class Detach>
    Result<std::vector<T>> ask(const Result<std::string>& payload, std::string_view what,
                               Attach attach, Detach detach);
    Result<std::vector<OpenOrder>> collect_open_orders(const std::string& payload,
                                                       std::string_view what);
    void cancel_pnl(int request_id);
    Result<int> start_market_request(const Result<std::string>& payload, int request_id);
    void stop_market_request(int request_id, std::string_view cancel_payload);

    ConnectOptions options_;
    std::unique_ptr<Socket> socket_;
    FrameReader frames_;  // the handshake's, then the reader thread's
    std::mutex close_mutex_;
    std::thread reader_;
    std::atomic<bool> closing_{false};
    int server_version_ = 0;
    std::string connection_time_;
    std::atomic<int> next_request_id_;
    std::atomic<int> next_order_id_{0};
    std::atomic<std::chrono::steady_clock::rep> last_received_{
        std::chrono::steady_clock::now().time_since_epoch().count()};

    std::mutex write_mutex_;
    std::deque<std::chrono::steady_clock::time_point> recent_sends_;

    std::mutex positions_mutex_;
    std::mutex open_orders_mutex_;
    std::mutex summary_mutex_;
    std::mutex accounts_mutex_;
    std::mutex ids_mutex_;

    // Everything below is guarded by mutex_; waiters sleep on changed_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    std::optional<CoreError> close_reason_;
    std::optional<CoreError> fatal_error_;
    bool ready_ = false;
    bool have_accounts_ = false;
    bool have_order_id_ = false;
    std::vector<std::string> accounts_;
    Collect<std::string>* accounts_wait_ = nullptr;
    Collect<int>* ids_wait_ = nullptr;
    Collect<Position>* positions_wait_ = nullptr;
    bool positions_subscribed_ = false;  // reqPositions sent and not cancelled
    bool positions_live_ = false;        // ... and its first positionEnd arrived
    std::map<std::string, Position> position_table_;  // by account and contract
    std::function<void()> positions_listener_;
    Collect<OpenOrder>* open_orders_wait_ = nullptr;
    std::map<int, Collect<ContractDetails>*> details_waits_;
    std::map<int, Collect<ContractDescription>*> symbol_waits_;
    std::map<int, Collect<AccountSummaryValue>*> summary_waits_;
    std::list<CancelWait*> cancel_waits_;
    std::set<int> confirmed_cancels_;  // ended by orderStatus, their 202 still to come
    std::map<int, std::shared_ptr<detail::StreamQueue<Pnl>>> pnl_streams_;
    std::vector<std::shared_ptr<detail::StreamQueue<OrderEvent>>> order_streams_;
    std::vector<OrderEvent> early_order_events_;  // until the first subscriber takes them
    bool order_stream_taken_ = false;
    std::set<int> market_requests_;
    std::shared_ptr<detail::StreamQueue<MarketMessage>> market_stream_;
};

}  // namespace velquor::tws

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tws/market_feed.hpp"
#include "tws/sim_wire.hpp"
#include "tws/tws_sim.hpp"
#include "tws/world.hpp"

namespace velquor::sim {

class Session;

/// What every connection of one simulator shares. `mutex` guards everything below it.
struct TwsSim::Impl {
    explicit Impl(TwsSimOptions opts) : options(opts), world(unix_now()), feed(opts.seed) {}

    TwsSimOptions options;
    std::atomic<bool> close_on_accept{false};
    std::atomic<bool> reset_during_handshake{false};
    std::atomic<bool> summary_cancel_keeps_slot{false};
    std::atomic<bool> read_only{false};
    std::atomic<long long> fill_report_delay_ms{0};
    std::atomic<MarketDataEntitlement> market_data{MarketDataEntitlement::Live};
    std::atomic<bool> depth_available{true};
    std::atomic<bool> stopping{false};
    std::uint16_t port = 0;

    std::mutex control_mutex;  // one stop or refuse at a time
    std::mutex listen_mutex;   // guards listen_fd and the wake pipe
    int listen_fd = -1;
    int wake_read = -1;       // the acceptor's poll also watches this pipe
    int wake_write = -1;
    std::thread acceptor;

    mutable std::mutex mutex;
    mutable std::condition_variable counted;
    std::string last_error;
    World world;
    MarketFeed feed;
    std::condition_variable market_wake;  // ends the quote timer's wait at stop()
    std::thread market;                   // the quote timer
    std::set<RequestKind> stalled;
    std::optional<RequestKind> drop_on;
    std::optional<std::string> reject_reason;
    std::map<RequestKind, int> counts;
    std::vector<std::shared_ptr<Session>> sessions;
    std::map<int, Session*> client_ids;  // sessions past startApi, by client id
};

/// Triggers every working stop order the last trade has reached and fills those that can
/// trade, until the market they move reaches no more; a connection's orders wait while it is
/// away. Under the simulator's lock, after anything that moved a quote.
void trigger_stops(TwsSim::Impl& sim);

/// One client connection, served by its own thread. `send` and `shut` are safe from any
/// thread; everything else runs on the session's thread.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(TwsSim::Impl& sim, int fd) : sim_(sim), fd_(fd) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start();
    void join();
    bool finished() const { return finished_; }
    /// Sends whole messages; a failed write ends the session.
    void send(const std::string& bytes);
    /// Ends the connection from outside; the session thread then exits.
    void shut();
    bool positions_subscribed() const { return positions_subscribed_; }
    /// Fills a triggered stop order of this connection's at `price_ticks` and reports it at
    /// once, whatever the fill report delay. From any thread, under the simulator's lock.
    void fill_triggered(SimOrder& order, long long price_ticks);

private:
    struct PnlSubscription {
        std::string account;
        int tick = 0;
        std::chrono::steady_clock::time_point due;
    };

    void run();
    bool handshake();
    bool read_more();
    bool start_api();
    void serve();
    void send_pnl_ticks();
    /// Sends a fill's messages now, or holds them for the fill report delay.
    void report_fill(std::string bytes);
    void send_due_reports();
    /// Milliseconds until the next P&L tick or held report is due; -1: nothing is.
    int next_wait_ms() const;
    /// False when the session must end.
    bool handle(std::vector<std::string> fields);
    void answer(RequestKind kind, InMessage& in);
    bool check_count(int message_id, int request_id, const InMessage& in, std::size_t expected);

    void on_managed_accounts();
    void on_ids();
    void on_positions();
    void on_open_orders(bool all);
    void on_auto_open_orders(InMessage& in);
    void on_place_order(InMessage& in);
    /// Checks a read order against the world and places, modifies or refuses it; under the
    /// simulator's lock.
    void accept_order(SimOrder order, int con_id, const std::string& symbol,
                      const std::string& sec_type);
    void on_cancel_order(InMessage& in);
    void on_contract_details(InMessage& in);
    void on_matching_symbols(InMessage& in);
    void on_account_summary(InMessage& in);
    void on_cancel_account_summary(InMessage& in);
    void on_pnl(InMessage& in);
    void on_cancel_pnl(InMessage& in);
    void on_market_data_type(InMessage& in);
    void on_market_data(InMessage& in);
    void on_cancel_market_data(InMessage& in);
    void on_market_depth(InMessage& in);
    void on_cancel_market_depth(InMessage& in);
    void on_tick_by_tick(InMessage& in);
    void on_cancel_tick_by_tick(InMessage& in);
    /// False (after error 320) when a request's fields did not read cleanly or not all of
    /// them were read.
    bool read_cleanly(int message_id, std::string_view name, int request_id,
                      const InMessage& in);
    void start_quotes(int request_id, const Listing& listing, bool delayed, bool snapshot);

    std::string order_messages(const SimOrder& order) const;
    void send_order(const SimOrder& order);
    /// Fills the rest of `order` at `price_ticks` and trades it on the market; the report may
    /// be held back for the fill report delay only on the session's own thread.
    void fill(SimOrder& order, long long price_ticks, bool may_hold = true);
    void error(int id, int code, const std::string& text, const std::string& json = {});

    TwsSim::Impl& sim_;
    int fd_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> positions_subscribed_{false};
    std::mutex fd_mutex_;  // the reset closes the descriptor while others may shut it
    std::mutex write_mutex_;
    FrameCutter cutter_;
    int version_ = 0;
    int client_id_ = -1;
    bool registered_ = false;
    std::map<int, PnlSubscription> pnl_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> held_reports_;
    std::set<int> summaries_;
    int summary_slots_kept_ = 0;
    int market_data_type_ = 1;
};

}  // namespace velquor::sim

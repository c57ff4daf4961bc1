#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recorded_request.hpp"
#include "sim_records.hpp"
#include "tls_files.hpp"

// A simulated DXtrade web platform, REST side: login page with its CSRF meta tag, login,
// account switch and every REST endpoint of the trading client, over HTTP or HTTPS on a
// loopback port. Written from the wire description alone; it shares no code with the client.
namespace velquor::dxsim {

struct SimOptions {
    std::string user = "trader";
    std::string password = "secret";
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;          // 0: any free port
    std::optional<TlsFiles> tls;     // absent: plain HTTP
    std::string csrf_token;          // empty: a random token
    std::string session_cookie;      // JSESSIONID value given at login; empty: random per login
    std::string device_cookie;       // DXTFID value given at login; empty: random
    std::string pre_session_cookie;  // DXPRE value set by the login page; empty: random
    bool record_requests = true;     // off for long benchmark runs
    bool gzip_responses = false;     // gzip bodies when the request accepts gzip
    /// How often every open stream gets the ACCOUNT_METRICS of the current account once its
    /// initial messages are out, the way the platform keeps streaming; 0: never.
    std::chrono::milliseconds metrics_interval{1000};
    /// A stream that has sent nothing for this long gets the Atmosphere heartbeat, "X" (the
    /// framework's default padding and interval); 0: never.
    std::chrono::milliseconds heartbeat_interval{60'000};
};

/// A fault switch for one path (the target without its query).
struct Fault {
    enum class Kind {
        Respond,  // answer with `status`, `body` and `content_type` instead of the endpoint
        Stall,    // wait `stall` before serving the request normally
        Close,    // close the connection without answering
        Endless,  // answer 200 with a body that never ends
    };
    Kind kind = Kind::Respond;
    unsigned status = 500;
    std::string body;
    std::string content_type = "application/json;charset=UTF-8";
    std::vector<std::pair<std::string, std::string>> headers;  // more headers of the answer
    std::chrono::milliseconds stall{0};
    int times = -1;  // how many requests it applies to; -1: until cleared

    static Fault respond(unsigned status, std::string body,
                         std::string content_type = "application/json;charset=UTF-8");
    /// A redirect to `location` (a path or a full URL), with an optional Set-Cookie value.
    static Fault redirect(std::string location, std::string set_cookie = {}, unsigned status = 302);
    static Fault stall_for(std::chrono::milliseconds duration);
    static Fault close_connection();
    static Fault endless_body();
};

/// What the connector at /client/connector does besides its normal messages.
struct StreamFaults {
    bool close_before_accounts = false;  // tracking id, then a Close frame (`close_code`)
    std::uint16_t close_code = 0;        // non-zero: Close with it and `close_reason` (after the
    std::string close_reason;            //   initial messages unless close_before_accounts)
    bool cut_after_close = false;        // the Close, then TCP cut: no closing handshake and no
                                         //   TLS close_notify
    bool ping = false;                   // a Ping after the initial messages
    bool silent = false;                 // nothing at all after the handshake
    bool go_silent = false;              // no periodic messages after the initial ones
    bool split_message = false;          // ACCOUNT_METRICS cut in two frames
    bool pack_messages = false;          // all initial messages in one frame
    bool malformed = false;              // unreadable pieces before the initial messages
    std::string upgrade_set_cookie;      // non-empty: a Set-Cookie header on the 101 answer
    bool close_keep_open = false;        // with close_code: the Close, then TCP left open and
                                         //   the client's answer never read
    /// After the initial messages: a frame's first half, this long a pause, then the rest.
    std::chrono::milliseconds stall_mid_frame{0};
    std::size_t oversized_message = 0;   // non-zero: after the initial messages, a text
                                         //   message of this many bytes
    /// How many streams (counted from the first) announce `short_locate_destinations`;
    /// -1: every stream.
    int destination_streams = -1;
};

/// What the simulator has streamed so far, for measurements that need the rate they ran at.
struct StreamCounts {
    std::uint64_t quotes = 0;          // quotes sent while at least one stream was open
    std::uint64_t churn_versions = 0;  // order versions of the steady churn
};

/// Thread safety: every member may be called from any thread while the server runs.
class DxTradeSim {
  public:
    /// Binds, starts serving and returns the running simulator, or why it could not start.
    static std::expected<std::unique_ptr<DxTradeSim>, std::string> start(SimOptions options = {});
    ~DxTradeSim();
    DxTradeSim(const DxTradeSim&) = delete;
    DxTradeSim& operator=(const DxTradeSim&) = delete;

    std::uint16_t port() const;
    /// "https://127.0.0.1:PORT" (or http), without a trailing "/".
    std::string base_url() const;
    const std::string& csrf_token() const;
    /// How many connections the server has accepted so far.
    std::size_t accepted_connections() const;
    /// Every cookie value the simulator has handed out so far.
    std::vector<std::string> issued_cookie_values() const;

    std::vector<RecordedRequest> requests() const;
    /// The recorded requests whose path is `path`, in arrival order.
    std::vector<RecordedRequest> requests_to(std::string_view path) const;
    void clear_requests();

    void set_fault(std::string path, Fault fault);
    void set_stream_faults(StreamFaults faults);
    void set_short_locate_destinations(std::vector<std::string> codes);
    /// Default routes per account and instrument kind, announced on every stream.
    void set_default_routes(std::map<std::string, std::map<std::string, std::string>> routes);
    void set_user_setting(std::string key, std::string value);
    /// The tracking id of every stream opened so far, in order.
    std::vector<std::string> stream_tracking_ids() const;
    /// Every text message the clients sent on their streams, in order.
    std::vector<std::string> stream_messages_received() const;
    /// Moves the market of a known instrument to `mark`, quoted one tick either side, as a
    /// trade at `mark` would: open streams get the quote, the new book and that print where
    /// the symbol has those subscriptions; working limit orders the new market reaches fill,
    /// and stop orders whose stop it reaches trigger.
    void set_price(const std::string& symbol, double mark);
    /// Starts moving the quotes of subscribed symbols every `interval`; limit orders the
    /// market reaches fill as it moves.
    void start_quotes(std::chrono::milliseconds interval);
    /// Starts the beat of the depth and time-and-sales subscriptions: every `interval` the
    /// books of subscribed symbols may change (each goes out whole when it does) and zero to
    /// two prints trade per subscribed symbol. Deterministic for a given order of calls.
    void start_market_data(std::chrono::milliseconds interval);
    /// Starts steady order churn of the current account: `per_second` steps a second, in
    /// turn over `chains` order chains, each placed, repriced twice and cancelled over and
    /// over, every step a new order id streamed as an ORDERS message. Long runs see constant
    /// traffic without the set of orders growing.
    void start_order_churn(double per_second, std::size_t chains);
    StreamCounts counts() const;
    void clear_faults();
    /// Ends every open stream with a Close frame (`code` 0: without code); new streams open
    /// as before.
    void close_streams(std::uint16_t code, std::string reason);
    /// Every open stream stops sending anything, heartbeats included, and keeps its
    /// connection open: a half-open connection as a silent network drop leaves it. New
    /// streams open as before.
    void stall_streams();
    /// Streams `versions` ORDERS messages of the current account, message n carrying version n
    /// of each of `orders` working orders BURST-1 … BURST-{orders} (limit price 100 + n / 100),
    /// as fast as the open streams take them. The orders are not booked. Returns at once.
    void push_order_burst(std::size_t orders, std::size_t versions);

    /// Adds an account, or replaces the one with the same id.
    void add_account(SimAccount account);
    void add_instrument(SimInstrument instrument);
    void add_position(SimPosition position);
    std::vector<SimOrder> orders() const;
    std::vector<SimPosition> positions() const;
    std::vector<SimLocate> locates() const;
    /// Symbols with a quote subscription.
    std::set<std::string> quote_subscriptions() const;
    /// Symbols with a depth subscription (either model filter).
    std::set<std::string> depth_subscriptions() const;
    /// Symbols with a time-and-sales subscription.
    std::set<std::string> time_and_sale_subscriptions() const;
    std::map<std::string, std::string> user_settings() const;
    /// The account the sessions act on after login and switches.
    std::optional<std::string> current_account() const;

    /// Closes the listener and every connection; called by the destructor.
    void stop();

  private:
    struct Impl;
    explicit DxTradeSim(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::dxsim

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/broker_event.hpp"
#include "market/price_history.hpp"
#include "market/tape_print.hpp"
#include "model/account_info.hpp"
#include "model/account_metrics.hpp"
#include "model/instrument.hpp"
#include "model/order.hpp"
#include "model/position.hpp"
#include "model/price_quote.hpp"
#include "model/short_locate.hpp"
#include "state/account_ledger.hpp"

namespace velquor {

/// The picture of one broker connection that the application draws from. It changes only
/// through `apply`, one event at a time in arrival order. Money figures are cached per
/// account; orders and positions that arrive while no account is current are held per
/// account until an `Accounts` event names that account; other accounts' lists are dropped.
/// Market data (books, prints, chart prices) is kept per symbol, bounded in size.
/// Belongs to one thread at a time; no locks.
class AccountState {
public:
    /// Receives each "[state] …" trace line, without its line break.
    using TraceSink = std::function<void(std::string_view)>;
    /// The time now, for market data that carries no time of its own.
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::size_t kDefaultTapeCapacity = 500;
    static constexpr std::chrono::minutes kDefaultChartHorizon{30};

    /// Money figures of the current account.
    std::optional<AccountMetrics> metrics;
    /// The login's accounts.
    std::vector<AccountInfo> accounts;
    /// Positions of the current account.
    std::vector<Position> positions;
    /// Orders of the current account.
    std::vector<Order> orders;
    /// Instruments received so far, at most one per symbol (an absent symbol counts as one).
    std::vector<Instrument> instruments;
    /// Connection status text shown by the application.
    std::string status = "Disconnected";
    /// Short-locate destination codes.
    std::vector<std::string> destinations;
    /// Short-locate requests, at most one per id.
    std::vector<ShortLocateRequest> requests;
    /// The current account.
    std::optional<AccountInfo> current;
    /// Latest known prices per symbol; only grows.
    std::map<std::string, PriceQuote> quotes;
    /// Latest figures of every account seen (empty ids excepted), by account id; only grows.
    std::map<std::string, AccountMetrics> metrics_cache;
    /// Default order route per account id and instrument kind such as "STOCK".
    DefaultRouteMap default_routes;
    /// The user's platform settings.
    UserSettingsMap user_settings;
    /// Positions that arrived while no account was current, by account id.
    std::map<std::string, std::vector<Position>> held_positions;
    /// Orders that arrived while no account was current, by account id.
    std::map<std::string, std::vector<Order>> held_orders;
    /// Set by the connect sequence once the stream is open.
    bool connected = false;
    /// The latest order book per symbol; a `Depth` event replaces its symbol's whole book.
    std::map<std::string, event::Depth> books;
    /// The most recent prints per symbol, newest last, at most the tape capacity each.
    std::map<std::string, Tape> tapes;
    /// Chart prices per symbol: from its prints once it has had one, else from its quotes.
    std::map<std::string, PriceHistory> price_histories;
    /// What the trading path knows of the current account: fed by every event applied here,
    /// and by the application with what it sends.
    AccountLedger ledger;

    /// A fresh state whose trace lines go to standard error when `debug_enabled()`, else
    /// nowhere.
    AccountState();
    /// A fresh state whose trace lines go to `sink`; an empty sink turns tracing off.
    explicit AccountState(TraceSink sink);

    /// Replaces where trace lines go; an empty sink turns tracing off.
    void set_trace_sink(TraceSink sink);
    /// Replaces the clock (the system clock at first).
    void set_clock(Clock clock);
    /// How many prints each symbol's tape keeps; shrinking drops the oldest at once.
    void set_tape_capacity(std::size_t capacity);
    /// How far back each symbol's chart prices go; shortening drops older points at once.
    void set_chart_horizon(std::chrono::milliseconds horizon);

    /// Updates the state by one event; never fails. The rvalue form moves the event's lists
    /// into the state instead of copying them.
    void apply(const BrokerEvent& event);
    void apply(BrokerEvent&& event);

    /// The id of `current`, if any.
    std::optional<std::string> current_account_id() const;

    /// Whether the user settings hold "DEFAULT_ORDER_ROUTE_{current id} STOCK"; false when no
    /// account is current.
    bool has_user_stock_route() const;

    /// The chart points of `symbol` from `span` before now (by the state's clock) on, with
    /// their high and low; no points when the symbol has none.
    PriceWindow price_window(const std::string& symbol, std::chrono::milliseconds span) const;

    /// Compares every data field, the market data included; the trace sink and the clock are
    /// not part of the state's value.
    bool operator==(const AccountState& other) const;

private:
    TraceSink trace_;
    Clock clock_;
    std::size_t tape_capacity_ = kDefaultTapeCapacity;
    std::chrono::milliseconds chart_horizon_ = kDefaultChartHorizon;

    void on(event::Accounts event);
    void on(const event::AccountSwitched& event);
    void on(event::AccountMetrics event);
    void on(event::Orders event);
    void on(event::Positions event);
    void on(event::Instruments event);
    void on(const event::PriceUpdate& event);
    void on(event::ShortLocateDestinations event);
    void on(event::ShortLocateUpdate event);
    void on(const event::OrderRejection& event);
    void on(event::DefaultRoutes event);
    void on(event::UserSettings event);
    void on(event::Depth event);
    void on(event::TimeAndSale event);
    void on(const event::Heartbeat&) {}
    void on(const event::StreamEnded&) {}
    void on(const event::StreamAlive&) {}
    void on(const event::StreamStale&) {}
    void on(const event::Notice&) {}
    void on(const event::PositionsUnknown& event);

    bool is_current(std::string_view account_id) const;
    void switch_current(std::optional<AccountInfo> account);
    void install_held_lists();
    void fill_position_symbols(std::vector<Position>& list) const;
    void merge_instrument(Instrument instrument);
    std::int64_t now_ms() const;
    PriceHistory& price_history(const std::string& symbol);

    /// Calls `make_line` and hands its text to the sink only when tracing is on, so no trace
    /// text is built otherwise.
    template <class MakeLine>
    void trace(MakeLine&& make_line) const {
        if (trace_) {
            trace_(make_line());
        }
    }
};

}  // namespace velquor

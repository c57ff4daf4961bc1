#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/broker_event.hpp"
#include "model/account_info.hpp"
#include "model/account_metrics.hpp"
#include "model/instrument.hpp"
#include "model/order.hpp"
#include "model/position.hpp"
#include "model/price_quote.hpp"
#include "model/short_locate.hpp"

namespace velquor {

/// The picture of one broker connection that the application draws from. It changes only
/// through `apply`, one event at a time in arrival order. Money figures are cached per
/// account; orders and positions that arrive while no account is current are held per
/// account until an `Accounts` event names that account; other accounts' lists are dropped.
/// Belongs to one thread at a time; no locks.
class AccountState {
public:
    /// Receives each "[state] …" trace line, without its line break.
    using TraceSink = std::function<void(std::string_view)>;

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

    /// A fresh state whose trace lines go to standard error when `debug_enabled()`, else
    /// nowhere.
    AccountState();
    /// A fresh state whose trace lines go to `sink`; an empty sink turns tracing off.
    explicit AccountState(TraceSink sink);

    /// Replaces where trace lines go; an empty sink turns tracing off.
    void set_trace_sink(TraceSink sink);

    /// Updates the state by one event; never fails. The rvalue form moves the event's lists
    /// into the state instead of copying them.
    void apply(const BrokerEvent& event);
    void apply(BrokerEvent&& event);

    /// The id of `current`, if any.
    std::optional<std::string> current_account_id() const;

    /// Whether the user settings hold "DEFAULT_ORDER_ROUTE_{current id} STOCK"; false when no
    /// account is current.
    bool has_user_stock_route() const;

    /// Compares every data field; the trace sink is not part of the state's value.
    bool operator==(const AccountState& other) const;

private:
    TraceSink trace_;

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
    void on(const event::Depth&) {}
    void on(const event::TimeAndSale&) {}
    void on(const event::Heartbeat&) {}
    void on(const event::StreamEnded&) {}
    void on(const event::StreamAlive&) {}
    void on(const event::StreamStale&) {}
    void on(const event::Notice&) {}

    bool is_current(std::string_view account_id) const;
    void switch_current(std::optional<AccountInfo> account);
    void install_held_lists();
    void fill_position_symbols(std::vector<Position>& list) const;
    void merge_instrument(Instrument instrument);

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

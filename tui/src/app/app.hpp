#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/config_form.hpp"
#include "app/mode.hpp"
#include "app/montage_state.hpp"
#include "app/order_form.hpp"
#include "app/orders/order_list.hpp"
#include "app/orders/order_view.hpp"
#include "app/panic_confirmation.hpp"
#include "app/pending_close.hpp"
#include "app/symbol_box_state.hpp"
#include "app/table_view.hpp"
#include "broker/broker.hpp"
#include "broker/broker_connection.hpp"
#include "broker/channel.hpp"
#include "config/config.hpp"
#include "credentials/credential_store.hpp"
#include "diag/debug_log.hpp"
#include "history/order_logger.hpp"
#include "state/account_state.hpp"

namespace velquor::app {

/// Runs one connect attempt for a configuration; called on the connection thread.
using ConnectFn = std::function<Result<BrokerConnection>(const Config&)>;

/// Starts the order journal on a database path.
using StartLoggerFn = std::function<Result<OrderLogger>(const std::filesystem::path&)>;

/// What the application reaches outside itself; tests replace each piece.
struct AppServices {
    ConnectFn connect;
    StartLoggerFn start_order_logger;
    std::function<std::filesystem::path()> orders_db_path;
    CredentialStore* credentials = nullptr;
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };
    /// Whether a debug log file takes the lines `app_debug` writes.
    std::function<bool()> debug_log_open = [] { return app_log_open(); };
    /// Ends the main loop's wait for input early; safe from any thread. The event and
    /// connection channels call it when news arrives, so an idle loop can sleep until then.
    /// Empty: the loop looks for news every `refresh_ms`.
    std::function<void()> wake;
};

/// Where automatic reconnection stands: the attempts made since the stream ended, and when
/// the next one starts (absent while an attempt runs, or when none is planned).
struct ReconnectSchedule {
    int attempt = 0;
    std::optional<std::chrono::system_clock::time_point> next;
    /// The account that was current when the stream ended; every attempt asks for it.
    std::optional<std::string> account;
    /// When a reconnect's stream came up. The pauses start again from 1 s only after it has
    /// stayed up for a minute, so a server that drops every stream at once is not hammered.
    std::optional<std::chrono::system_clock::time_point> up_since;

    bool active() const { return attempt > 0; }
};

/// The application's one state record. Owned and touched by the main thread only.
struct App {
    TableView positions_view;
    TableView orders_view;
    AccountState state;
    std::optional<Receiver<BrokerEvent>> events_rx;
    std::optional<Receiver<Result<BrokerConnection>>> connect_rx;
    std::optional<OrderLogger> order_logger;
    Config config;
    std::string broker_label;
    OrderForm order_form;
    std::string status;
    ConfigForm config_form;
    std::optional<std::string> active_symbol;
    /// The trader chose `active_symbol` (symbol box, watchlist) rather than a table row: it
    /// stays active until the selected row's symbol changes from `row_symbol_seen`.
    bool active_symbol_chosen = false;
    /// The selected row's symbol at the last pass.
    std::optional<std::string> row_symbol_seen;
    /// With the montage: the symbols of the watchlist, from the configuration and changed for
    /// this session by `+` and `-`.
    std::vector<std::string> watchlist;
    /// With the montage: the symbol box (`/`) and its search.
    SymbolBox symbol_box;
    /// With the montage: the watchlist's focus and selection, the session's first prices and
    /// the chart as last drawn.
    MontageState montage;
    SeenOrders seen_orders;
    /// The account last switched to since connecting. Orders that name another of the
    /// login's accounts are then kept out of `seen_orders`, whatever still delivers them.
    std::optional<std::string> switched_account;
    /// Why the event stream ended while the broker is still held; shown until disconnect.
    std::optional<std::string> stream_ended;
    /// A panic key's first press, waiting for the second.
    std::optional<PanicConfirmation> panic_pending;
    /// Whole closes waiting for the orders they replace to finish (flatten's among them).
    std::vector<PendingClose> pending_closes;
    /// The account a switch was asked for on a backend that reports switches, until the
    /// state shows it current: nothing may be sent or cancelled for the old one meanwhile.
    std::optional<std::string> switch_pending;
    /// The selected order and position as the last pass left them: a table that re-sorts
    /// keeps the selection on the same item, not on the same row.
    std::optional<SelectedItem> orders_selection;
    std::optional<SelectedItem> positions_selection;
    /// When each symbol's quote last changed.
    std::map<std::string, std::chrono::system_clock::time_point> quote_seen_at;
    /// Automatic reconnection after a stream end (`reconnect` in the `tui` table).
    ReconnectSchedule reconnect;
    std::uint64_t refresh_ms = 100;
    std::shared_ptr<Broker> broker;
    std::size_t switcher_index = 0;
    bool connecting = false;
    bool orders_focused = false;
    /// Something on screen may have changed since the last draw: a key, a resize, an event
    /// other than a heartbeat, a connection result, a reconnect countdown. A pass without it
    /// builds no frame, so an idle screen costs next to nothing.
    bool needs_draw = true;
    Mode mode = Mode::Main;

    AppServices services;
    /// Derived from `seen_orders`; see `orders_shown`.
    OrderView order_view;
    /// When the held broker's stream last delivered a server message (its own idle-read
    /// heartbeats do not count). See `stream_health.hpp`.
    std::optional<std::chrono::system_clock::time_point> stream_heard;
    /// The longest silence of the held broker's healthy stream; absent when the backend
    /// reports staleness itself.
    std::optional<std::chrono::milliseconds> stream_liveness_limit;
    /// The backend said its connection went stale (IBKR: an unanswered current-time request).
    bool stream_stale_reported = false;

    /// Whether the last drawn frame showed STALE; a change needs a draw.
    bool stream_stale_drawn = false;
};

/// The orders table's rows and realized P&L for the current remembered orders.
const OrderView& orders_shown(App& app);

/// Remembers `orders` in `seen_orders`, leaving out, after an account switch, those that
/// name another of the login's accounts.
void remember_orders(App& app, const std::vector<Order>& orders,
                     std::chrono::system_clock::time_point now);

/// The application as built at start: configuration copied in, configuration form filled
/// from it and the credential store.
App make_app(Config config, AppServices services);

/// "dxTrade" or "IBKR", by the configured broker type.
std::string configured_broker_name(const Config& config);

/// Starts a connection thread for a copy of the configuration; its one result arrives on
/// `connect_rx`.
void start_connect(App& app);

/// The disconnect and quit teardown: broker disconnected and released, journal handle
/// released (its thread finishes on its own), state and remembered orders reset.
void drop_connection(App& app);

/// The connection's part of that teardown, as a reconnect attempt does it: the screen the
/// trader is on (mode, order and configuration forms, focus, status) and the reconnect
/// schedule stay as they are.
void release_connection(App& app);

/// Appends `text` to the debug log file when one is open.
void app_debug(std::string_view text);

}  // namespace velquor::app

#include "app/app.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "app/montage_limits.hpp"
#include "diag/debug_log.hpp"

namespace velquor::app {

App make_app(Config config, AppServices services) {
    App app;
    app.refresh_ms = config.tui.refresh_ms;
    if (config.montage) {
        app.watchlist = config.montage->watchlist;
    }
    app.config = std::move(config);
    app.services = std::move(services);
    apply_montage_limits(app);
    if (app.services.credentials != nullptr) {
        app.config_form = fill_config_form(app.config, *app.services.credentials);
    }
    return app;
}

std::string configured_broker_name(const Config& config) {
    return config.broker.broker_type == BrokerType::Ibkr ? "IBKR" : "dxTrade";
}

const OrderView& orders_shown(App& app) {
    return refresh_order_view(app.order_view, app.seen_orders);
}

void remember_orders(App& app, const std::vector<Order>& orders,
                     std::chrono::system_clock::time_point now) {
    if (!app.switched_account) {
        merge_orders(app.seen_orders, orders, now);
        return;
    }
    // The previous account's orders outlive a switch in several places: the account state's
    // list until the server's switch message (DXtrade), or for good (IBKR, whose order stream
    // and open-order fetch are not per account). An order's own account tells them apart.
    const std::string& shown = *app.switched_account;
    const auto& accounts = app.state.accounts;
    merge_orders(app.seen_orders, orders, now, [&](const Order& order) {
        return !order.account || *order.account == shown ||
               std::ranges::none_of(accounts, [&](const AccountInfo& a) {
                   return a.id == *order.account;
               });
    });
}

void app_debug(std::string_view text) { app_log(text); }

void start_connect(App& app) {
    app.connecting = true;
    app.status = "Connecting to " + configured_broker_name(app.config) + "…";
    Config config = app.config;
    // A reconnect returns to where the trader was, not to the configured account.
    if (app.reconnect.active() && app.reconnect.account) {
        if (!config.account) {
            config.account = AccountConfig{};
        }
        config.account->id = app.reconnect.account;
    }
    auto [sender, receiver] = make_channel<Result<BrokerConnection>>();
    // The thread owns everything it touches; if it ends without sending, the closed
    // channel is reported by the main loop as a dead connection thread.
    try {
        std::thread([config = std::move(config), connect = app.services.connect,
                     sender = std::move(sender)]() mutable {
            try {
                sender.send(connect(config));
            } catch (...) {
            }
        }).detach();
    } catch (const std::system_error& e) {
        app.connecting = false;
        app.status = "Connection failed: " + CoreError::io(e.code().message()).display();
        return;
    }
    receiver.set_waker(app.services.wake);
    app.connect_rx = std::move(receiver);
}

void drop_connection(App& app) {
    app_debug("disconnecting");
    release_connection(app);
    app.reconnect = {};
    app.order_form = OrderForm{};
    app.mode = Mode::Main;
    app.status = "Disconnected";
}

void release_connection(App& app) {
    if (auto broker = std::move(app.broker)) {
        app.broker.reset();
        broker->disconnect();
    }
    app.order_logger.reset();
    app.events_rx.reset();
    app.connect_rx.reset();
    app.connecting = false;
    app.broker_label.clear();
    app.state = AccountState();
    apply_montage_limits(app);
    app.seen_orders.clear();
    app.switched_account.reset();
    app.stream_ended.reset();
    app.panic_pending.reset();
    app.pending_closes.clear();
    app.switch_pending.reset();
    app.orders_selection.reset();
    app.positions_selection.reset();
    app.quote_seen_at.clear();
    app.stream_heard.reset();
    app.stream_liveness_limit.reset();
    app.stream_stale_reported = false;
    app.positions_view.clear();
    app.orders_view.clear();
    app.active_symbol.reset();
}

}  // namespace velquor::app

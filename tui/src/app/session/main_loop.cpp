#include "app/session/main_loop.hpp"

#include <deque>
#include <functional>

#include "app/montage/montage_session.hpp"
#include "app/montage_limits.hpp"
#include "app/active_symbol.hpp"
#include "app/session/stream_end.hpp"
#include "app/stream_health.hpp"
#include "app/symbol_box/symbol_search.hpp"
#include "app/trading/account_sight.hpp"
#include "app/trading/position_close.hpp"

namespace velquor::app {
namespace {

void start_journal(App& app) {
    if (!app.services.start_order_logger || !app.services.orders_db_path) {
        return;
    }
    auto logger = app.services.start_order_logger(app.services.orders_db_path());
    if (!logger) {
        app_debug("order logger failed: " + logger.error().message);
        return;
    }
    app.order_logger = std::move(*logger);
}

void install_connection(App& app, BrokerConnection connection) {
    std::shared_ptr<Broker> broker = std::move(connection.broker);
    const auto liveness_limit = connection.stream_liveness_limit;
    app.broker_label = std::string(broker->broker_name());
    app.state = std::move(connection.state);
    apply_montage_limits(app);
    for (const auto& [symbol, quote] : app.state.quotes) {
        note_first_price(app, symbol);
    }
    app.switched_account.reset();
    app.switch_pending.reset();
    app.pending_closes.clear();
    remember_orders(app, app.state.orders, app.services.now());
    // A backend whose stream holds the lists brought them with the connection's first
    // messages; another one's connect fetched them (or says it could not).
    const bool lists_from_stream = broker->capabilities().lists_from_stream;
    app.state.ledger.set_lists_from_stream(lists_from_stream);
    if (lists_from_stream) {
        app.state.ledger.assume_lists_known();
    }
    auto events = connection.start_stream ? connection.start_stream()
                                          : Result<Receiver<BrokerEvent>>(fail(
                                                CoreError::configuration("no stream to start")));
    if (!events) {
        const std::string error = events.error().display();
        app.status = "Stream failed: " + error;
        app_debug("stream failed: " + error);
    } else {
        app.broker = std::move(broker);
        app.events_rx = std::move(*events);
        app.events_rx->set_waker(app.services.wake);
        start_stream_health(app, liveness_limit);
        app.status = "Connected to " + app.broker_label;
        app_debug("connected to " + app.broker_label);
        // A new session starts without quote subscriptions: the symbol still active from
        // before a reconnect would otherwise never be quoted again.
        subscribe_shown_symbols(app);
    }
}

}  // namespace

void take_connection_result(App& app) {
    if (!app.connect_rx) {
        return;
    }
    Result<BrokerConnection> result = fail(CoreError::configuration(""));
    const TryRecv got = app.connect_rx->try_recv(result);
    if (got == TryRecv::Empty) {
        return;
    }
    app.needs_draw = true;
    switch (got) {
        case TryRecv::Empty:
            return;
        case TryRecv::Closed:
            app.status = "Connection thread died";
            app.connecting = false;
            app.connect_rx.reset();
            return;
        case TryRecv::Value:
            break;
    }
    if (!result) {
        const std::string error = result.error().display();
        app.status = "Connection failed: " + error;
        app_debug("connection failed: " + error);
        app.connecting = false;
        app.connect_rx.reset();
        plan_next_reconnect(app);
        return;
    }
    install_connection(app, std::move(*result));
    app.connecting = false;
    app.connect_rx.reset();
    start_journal(app);
    if (!app.broker) {
        plan_next_reconnect(app);  // the stream did not start: as good as a failed attempt
    } else if (app.reconnect.active()) {
        app.reconnect.next.reset();
        app.reconnect.up_since = app.services.now();
    }
}

void drain_events(App& app) {
    if (!app.events_rx) {
        return;
    }
    std::deque<BrokerEvent> waiting;
    BrokerEvent incoming;
    TryRecv got;
    while ((got = app.events_rx->try_recv(incoming)) == TryRecv::Value) {
        waiting.push_back(std::move(incoming));
    }
    if (got == TryRecv::Closed) {
        app.events_rx.reset();
        app.needs_draw = true;
    }
    const auto now = app.services.now();
    for (BrokerEvent& next : waiting) {
        // Heartbeats and liveness news change nothing drawn but STALE, which
        // `follow_stream_health` looks after.
        if (!std::holds_alternative<event::Heartbeat>(next) &&
            !std::holds_alternative<event::StreamAlive>(next) &&
            !std::holds_alternative<event::StreamStale>(next)) {
            app.needs_draw = true;
        }
        note_stream_event(app, next);
        if (const auto* ended = std::get_if<event::StreamEnded>(&next)) {
            note_stream_end(app, ended->reason);
        }
        std::optional<std::string> quoted;
        if (const auto* price = std::get_if<event::PriceUpdate>(&next)) {
            app.quote_seen_at[price->quote.symbol] = now;
            if (app.config.montage) {
                quoted = price->quote.symbol;
            }
        }
        if (const auto* notice = std::get_if<event::Notice>(&next)) {
            app.status = notice->text;
        }
        const bool is_orders = std::holds_alternative<event::Orders>(next);
        if (is_orders && app.order_logger) {
            const auto& orders = std::get<event::Orders>(next);
            app.order_logger->log(orders.account_id, orders.orders);
        }
        app.state.apply(std::move(next));
        if (quoted) {
            note_first_price(app, *quoted);
        }
        // Each orders event replaces the state's list, so remember its orders before the
        // next one arrives; otherwise an earlier event of the same pass would be lost.
        if (is_orders) {
            remember_orders(app, app.state.orders, now);
        }
    }
    // A stream that ends without saying why (a thread that died) still ends.
    if (got == TryRecv::Closed) {
        note_stream_end(app, "the event stream closed");
    }
}

namespace {

// The Parts' rule: a selection past the end moves to the last row, or away with no rows.
void keep_inside(TableView& view, std::size_t rows) {
    if (view.selected && *view.selected >= rows) {
        if (rows == 0) {
            view.clear();
        } else {
            view.selected = rows - 1;
        }
    }
}

struct TableItems {
    std::size_t rows;
    std::function<std::optional<std::string>(std::size_t)> key;
    std::function<std::optional<std::string>(std::size_t)> symbol;
};

// Keeps the selection on the item it was on when the rows moved under it; only when the item
// is gone does the row rule apply, and the status line says when that lands on another
// symbol, so a second close meant for the old one is no surprise.
void follow_item(App& app, TableView& view, std::optional<SelectedItem>& last,
                 const TableItems& items) {
    const bool untouched = last && view.selected == last->row;
    bool gone = false;
    if (untouched) {
        gone = true;
        for (std::size_t row = 0; row < items.rows; ++row) {
            if (items.key(row) == last->key) {
                view.selected = row;
                gone = false;
                break;
            }
        }
    }
    keep_inside(view, items.rows);
    const auto account = app.state.current_account_id();
    // Another account's tables are another list: nothing moved under the trader.
    if (gone && view.selected && last->account == account) {
        const auto now_on = items.symbol(*view.selected);
        if (now_on && now_on != last->symbol) {
            app.status = "Selection moved to " + *now_on;
        }
    }
    last.reset();
    if (view.selected) {
        if (const auto key = items.key(*view.selected)) {
            last = SelectedItem{*view.selected, *key, items.symbol(*view.selected), account};
        }
    }
}

}  // namespace

void repair_selections(App& app, const std::vector<const Order*>& sorted) {
    const auto& positions = app.state.positions;
    follow_item(app, app.positions_view, app.positions_selection,
                {positions.size(), [&](std::size_t row) { return position_symbol(positions[row]); },
                 [&](std::size_t row) { return position_symbol(positions[row]); }});
    follow_item(app, app.orders_view, app.orders_selection,
                {sorted.size(), [&](std::size_t row) { return order_key(*sorted[row]); },
                 [&](std::size_t row) { return sorted[row]->instrument; }});
    const auto accounts = app.state.accounts.size();
    if (accounts > 0 && app.switcher_index > accounts - 1) {
        app.switcher_index = accounts - 1;
    }
}

const OrderView& prepare_pass(App& app) {
    take_connection_result(app);
    drain_events(app);
    follow_reconnect(app);
    follow_stream_health(app);
    follow_ledger(app);
    follow_pending_closes(app);
    follow_symbol_search(app);
    follow_chart_clock(app);
    remember_orders(app, app.state.orders, app.services.now());
    const OrderView& view = orders_shown(app);
    repair_selections(app, view.sorted);
    follow_active_symbol(app, view.sorted);
    return view;
}

}  // namespace velquor::app

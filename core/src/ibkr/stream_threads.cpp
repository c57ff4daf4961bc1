#include "ibkr/stream_threads.hpp"

#include <exception>
#include <map>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "broker/channel.hpp"
#include "ibkr/account_fetch.hpp"
#include "ibkr/account_summary.hpp"
#include "ibkr/market_link.hpp"
#include "ibkr/order_table.hpp"
#include "ibkr/pnl_metrics.hpp"
#include "ibkr/tws/thread_name.hpp"

namespace velquor::ibkr {

namespace {

using EventSender = Sender<BrokerEvent>;

// Each thread body below catches everything: nothing may leave a thread.

// How often the P&L thread looks whether the account was switched while no P&L arrives.
constexpr std::chrono::milliseconds kAccountCheck{250};

// P&L follows the account switched to: a new subscription for it replaces the old one, so the
// figures (and the loss limit read from them) are always the current account's.
bool follow_switch(BackendState& state, std::string& account, tws::Subscription<tws::Pnl>& pnl,
                   const LineSink& log) {
    std::string current = state.account();
    if (current == account) {
        return true;
    }
    const auto client = state.client();
    if (!client) {
        return false;
    }
    auto next = (*client)->subscribe_pnl(current);
    if (!next) {
        log(fmt::format("[ibkr] P&L subscription for {} failed: {}", current,
                        next.error().message));
        return false;
    }
    log(fmt::format("[ibkr] P&L follows the switch from {} to {}", account, current));
    pnl = std::move(*next);
    account = std::move(current);
    return true;
}

void run_pnl_stream(std::shared_ptr<BackendState> state, std::string account, EventSender events,
                    LineSink log, tws::Subscription<tws::Pnl> pnl) {
    tws::set_current_thread_name("ibkr-pnl");
    try {
        // A summary can take seconds while P&L keeps coming: pair each with the newest P&L
        // rather than work through a backlog that only grows.
        while (!state->shutdown().is_set()) {
            if (!follow_switch(*state, account, pnl, log)) {
                break;
            }
            const auto message = pnl.newest_for(kAccountCheck);
            if (!message) {
                if (pnl.ended()) {
                    break;
                }
                continue;
            }
            if (state->account() != account) {
                continue;  // the previous account's figures: the next turn subscribes anew
            }
            std::optional<AccountMetrics> summary;
            {
                const auto client = state->client();
                if (!client) {
                    break;
                }
                summary = account_summary(**client, account);
            }
            if (!events.send(event::AccountMetrics{account, metrics_with_pnl(summary, *message)})) {
                break;
            }
        }
    } catch (...) {
    }
    log("[ibkr] P&L stream thread exited");
}

void run_order_stream(const BackendState& state, EventSender events,
                      LineSink log, tws::Subscription<tws::OrderEvent> updates) {
    tws::set_current_thread_name("ibkr-orders");
    try {
        OrderTable table;
        std::map<std::string, double> filled;  // by order id, as last reported
        bool receiver_gone = false;
        while (const auto update = updates.next()) {
            auto order = table.apply(*update);
            if (!order) {
                continue;
            }
            // A fill moves a position, which the poller would report only at its next round:
            // ask for the positions now.
            if (order->order_id && order->filled_quantity) {
                double& before = filled[*order->order_id];
                if (*order->filled_quantity > before) {
                    state.request_positions();
                }
                before = *order->filled_quantity;
            }
            // TWS's order stream is the login's: each order names its own account, so after a
            // switch the new account's orders reach its list and the old one's stay out.
            std::string owner = order->account && !order->account->empty() ? *order->account
                                                                            : state.account();
            if (!events.send(event::Orders{std::move(owner), {std::move(*order)}})) {
                receiver_gone = true;
                break;
            }
        }
        // The order updates end with the TWS connection. Unless a disconnect ended it, the
        // application must learn that its figures and orders no longer move.
        if (!receiver_gone && !state.shutdown().is_set()) {
            const auto reason = updates.end_reason();
            (void)events.send(event::StreamEnded{
                reason ? fmt::format("TWS connection lost ({})", reason->message)
                       : std::string("TWS connection lost")});
        }
    } catch (...) {
    }
    log("[ibkr] order stream thread exited");
}

bool take_wishes(const BackendState& state, MarketFeed& feed) {
    for (const auto& wish : state.market_wishes().take()) {
        if (!feed.want(wish)) {
            return false;
        }
    }
    return true;
}

void run_market_data(std::shared_ptr<BackendState> state, MarketDataMode mode,
                     MarketFeedLimits limits, EventSender events, LineSink log,
                     tws::Subscription<tws::MarketMessage> messages) {
    tws::set_current_thread_name("ibkr-market");
    try {
        ConnectionMarketLink link(state);
        MarketFeed feed(link, mode, limits,
                        [&events](BrokerEvent event) { return events.send(std::move(event)); },
                        log);
        feed.start();
        bool going = take_wishes(*state, feed);
        while (going && !state->shutdown().is_set()) {
            const auto message = messages.next();
            if (!message) {
                break;
            }
            going = feed.on_message(*message) &&
                    (!std::holds_alternative<tws::MarketDataNudge>(*message) ||
                     take_wishes(*state, feed));
        }
    } catch (...) {
    }
    log("[ibkr] market data thread exited");
}

// True while the poller may go on: not shut down, and a client whose connection still runs.
// A connection that ended has no positions to give, so polling it would only blank the list.
bool client_alive(const BackendState& state) {
    const auto client = state.client();
    return client && (*client)->is_connected();
}

// False once the application is gone.
bool check_liveness(tws::Connection& client, LivenessProbe& probe, const EventSender& events,
                    const LineSink& log) {
    switch (probe.step(LivenessProbe::Clock::now(), client.last_received())) {
        case ProbeStep::Nothing:
            return true;
        case ProbeStep::SendProbe:
            (void)client.request_current_time();  // a failed send ends the connection anyway
            return true;
        case ProbeStep::BecameStale:
            log("[ibkr] TWS left the current-time request unanswered: the connection is stale");
            return events.send(event::StreamStale{true});
        case ProbeStep::BecameLive:
            log("[ibkr] TWS answers again");
            return events.send(event::StreamStale{false});
    }
    return true;
}

void poll_positions(const BackendState& state, const EventSender& events, const PollPace& pace,
                    const LineSink& log) {
    const int ticks_per_poll = pace.ticks_per_poll > 0 ? pace.ticks_per_poll : 1;
    std::function<bool(const ShutdownFlag&)> wait_tick = pace.wait_tick;
    if (!wait_tick) {
        wait_tick = [&state, tick = pace.tick](const ShutdownFlag&) { return state.wait_tick(tick); };
    }
    LivenessProbe probe(pace.liveness);
    for (int ticks = 0;;) {
        if (state.shutdown().is_set() || !wait_tick(state.shutdown()) || !client_alive(state)) {
            return;
        }
        {
            const auto client = state.client();
            if (!client) {
                return;
            }
            if (!check_liveness(**client, probe, events, log)) {
                return;
            }
        }
        const bool round = ++ticks % ticks_per_poll == 0;
        if (!round) {
            if (!state.take_positions_request()) {
                continue;
            }
            if (state.shutdown().wait_for(pace.settle)) {
                return;
            }
            (void)state.take_positions_request();  // the rows that came meanwhile are read now
        } else {
            (void)state.take_positions_request();
        }
        std::string account = state.account();
        Result<std::vector<Position>> positions = std::vector<Position>{};
        {
            const auto client = state.client();
            if (!client) {
                return;
            }
            positions = fetch_positions(**client, account, log);
            if (!(*client)->is_connected()) {
                return;  // the request failed because the connection ended
            }
        }
        // A request that failed says nothing about the positions: an empty list here would
        // read as an account that holds none.
        const bool sent =
            positions ? events.send(event::Positions{std::move(account), std::move(*positions)})
                      : events.send(event::PositionsUnknown{std::move(account),
                                                            "the positions request failed"});
        if (!sent) {
            return;
        }
    }
}

template <class Body>
std::thread start_thread(const LineSink& log, std::string_view what, Body body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& e) {
        log(fmt::format("[ibkr] failed to start the {} thread: {}", what, e.what()));
        return {};
    }
}

// `account` is the account current when the stream started, the one the P&L subscription was
// opened for; the P&L thread follows later switches itself.
void run_position_poller(StreamParts parts, std::string account, EventSender events) {
    tws::set_current_thread_name("ibkr-positions");
    auto pnl_thread =
        start_thread(parts.log, "P&L stream",
                     [state = parts.state, account, events, log = parts.log,
                      pnl = std::move(parts.pnl)]() mutable {
                         run_pnl_stream(std::move(state), std::move(account), std::move(events),
                                        std::move(log), std::move(pnl));
                     });
    auto order_thread = start_thread(
        parts.log, "order stream",
        [state = parts.state, events, log = parts.log, orders = std::move(parts.orders)]() mutable {
            run_order_stream(*state, std::move(events), std::move(log), std::move(orders));
        });
    std::thread market_thread;
    if (parts.market) {
        market_thread = start_thread(
            parts.log, "market data",
            [state = parts.state, mode = parts.market_mode, limits = parts.market_limits, events,
             log = parts.log, market = std::move(*parts.market)]() mutable {
                run_market_data(std::move(state), mode, limits, std::move(events), std::move(log),
                                std::move(market));
            });
    }
    try {
        poll_positions(*parts.state, events, parts.pace, parts.log);
    } catch (...) {
    }
    parts.log("[ibkr] position polling thread exited");
    for (auto* thread : {&pnl_thread, &order_thread, &market_thread}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

}  // namespace

StreamThreads::~StreamThreads() {
    join();
}

void StreamThreads::adopt(std::thread poller) {
    std::lock_guard lock(mutex_);
    poller_ = std::move(poller);
}

void StreamThreads::join() {
    std::thread poller;
    {
        std::lock_guard lock(mutex_);
        poller = std::move(poller_);
    }
    if (poller.joinable()) {
        poller.join();
    }
}

StartStream make_start_stream(StreamParts parts) {
    return [parts = std::move(parts), started = false]() mutable -> Result<Receiver<BrokerEvent>> {
        if (started) {
            return fail(CoreError::configuration("the IBKR stream has already been started"));
        }
        started = true;
        auto [events, receiver] = make_channel<BrokerEvent>();
        auto threads = parts.threads;
        std::string account = parts.state->account();
        try {
            threads->adopt(std::thread([parts = std::move(parts), account = std::move(account),
                                        events = std::move(events)]() mutable {
                run_position_poller(std::move(parts), std::move(account), std::move(events));
            }));
        } catch (const std::system_error& e) {
            return fail(CoreError::configuration(
                fmt::format("Failed to spawn the IBKR position thread: {}", e.what())));
        }
        return std::move(receiver);
    };
}

}  // namespace velquor::ibkr

// Throughput of AccountState::apply for the event mix a busy DXtrade stream delivers: mostly
// quotes, now and then a full orders list and a metrics update for the current account.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "broker/broker_event.hpp"
#include "state/account_state.hpp"

namespace velquor {
namespace {

constexpr int kSymbols = 50;
constexpr int kOrdersPerList = 20;
constexpr int kBatch = 1000;

std::string symbol_name(int i) { return fmt::format("SYM{:02}", i % kSymbols); }

Order sample_order(int i) {
    Order o;
    o.account = "ACC-7";
    o.order_id = fmt::format("{}", 900000 + i);
    o.order_code = fmt::format("OC{}", 900000 + i);
    o.version = 3;
    o.client_order_id = fmt::format("6f1c2b9e-4a8d-4e0b-9c1f-{:012}", i);
    o.order_type = "LIMIT";
    o.instrument = symbol_name(i);
    o.status = i % 4 == 0 ? "COMPLETED" : "WORKING";
    o.final_status = i % 4 == 0;
    o.side = i % 2 == 0 ? "BUY" : "SELL";
    o.tif = "DAY";
    o.order_chain_id = fmt::format("CH{}", 900000 + i);
    o.quantity = 100;
    o.limit_price = 10.0 + i * 0.01;
    o.filled_quantity = i % 4 == 0 ? 100.0 : 0.0;
    o.remaining_quantity = i % 4 == 0 ? 0.0 : 100.0;
    o.time_in_force = "DAY";
    o.created_time = 1741350000000 + i;
    return o;
}

BrokerEvent quote_event(int i) {
    PriceQuote q;
    q.symbol = symbol_name(i * 7);
    if (i % 3 == 0) {
        q.last = 10.0 + i * 0.01;
        q.volume = 1000 + i;
    } else {
        q.bid = 10.0 + i * 0.01;
        q.ask = 10.02 + i * 0.01;
    }
    q.timestamp = 1741350000000 + i;
    return event::PriceUpdate{q};
}

BrokerEvent orders_event(int i) {
    std::vector<Order> orders;
    orders.reserve(kOrdersPerList);
    for (int k = 0; k < kOrdersPerList; ++k) {
        orders.push_back(sample_order(i + k));
    }
    return event::Orders{"ACC-7", std::move(orders)};
}

BrokerEvent metrics_event(int i) {
    AccountMetrics m;
    m.equity = 100000.0 + i;
    m.available_funds = 50000.0 + i;
    m.stock_buying_power = 200000.0 + i;
    m.open_pl = i * 0.5;
    m.day_closed_pl = i * 0.25;
    return event::AccountMetrics{"ACC-7", m};
}

// Per 100 events: 90 quotes, 5 orders lists of 20 orders, 5 metrics updates.
std::vector<BrokerEvent> event_mix() {
    std::vector<BrokerEvent> events;
    events.reserve(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        const int slot = i % 100;
        if (slot % 20 == 7) {
            events.push_back(orders_event(i));
        } else if (slot % 20 == 13) {
            events.push_back(metrics_event(i));
        } else {
            events.push_back(quote_event(i));
        }
    }
    return events;
}

AccountState connected_state() {
    AccountState state{AccountState::TraceSink{}};
    AccountInfo account;
    account.id = "ACC-7";
    state.apply(event::Accounts{{account}, account});
    return state;
}

// Events arrive by value from the channel and are moved in; building them is the sender's
// cost, so the copies are made outside the timed region.
void apply_moved_events(benchmark::State& bench) {
    const std::vector<BrokerEvent> mix = event_mix();
    AccountState state = connected_state();
    for (auto _ : bench) {
        bench.PauseTiming();
        std::vector<BrokerEvent> batch = mix;
        bench.ResumeTiming();
        for (BrokerEvent& e : batch) {
            state.apply(std::move(e));
        }
        benchmark::DoNotOptimize(state.quotes.size());
        bench.PauseTiming();
        batch.clear();  // the moved-from shells are freed untimed as well
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * kBatch);
}

// The same mix applied from const references, so every list is copied into the state.
void apply_copied_events(benchmark::State& bench) {
    const std::vector<BrokerEvent> mix = event_mix();
    AccountState state = connected_state();
    for (auto _ : bench) {
        for (const BrokerEvent& e : mix) {
            state.apply(e);
        }
        benchmark::DoNotOptimize(state.quotes.size());
    }
    bench.SetItemsProcessed(bench.iterations() * kBatch);
}

void apply_quotes_only(benchmark::State& bench) {
    std::vector<BrokerEvent> quotes;
    for (int i = 0; i < kBatch; ++i) {
        quotes.push_back(quote_event(i));
    }
    AccountState state = connected_state();
    for (auto _ : bench) {
        for (const BrokerEvent& e : quotes) {
            state.apply(e);
        }
        benchmark::DoNotOptimize(state.quotes.size());
    }
    bench.SetItemsProcessed(bench.iterations() * kBatch);
}

BENCHMARK(apply_moved_events);
BENCHMARK(apply_copied_events);
BENCHMARK(apply_quotes_only);

}  // namespace
}  // namespace velquor

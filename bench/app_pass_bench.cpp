// One full main-loop pass without the input wait: merge, sort, realized P&L and drawing the
// whole screen into the in-memory backend, with many remembered orders and 500 positions;
// and a pass under a busy market, with and without the montage.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/montage_limits.hpp"
#include "broker/channel.hpp"
#include "app/session/main_loop.hpp"
#include "history/realized_pnl.hpp"
#include "app/session/screen.hpp"
#include "term/terminal.hpp"
#include "term/test_backend.hpp"

namespace {

using namespace velquor;

Order remembered_order(int i) {
    Order o;
    o.order_chain_id = fmt::format("chain-{}", i);
    o.order_id = fmt::format("{}", 1000000 + i);
    o.account = "ACC-1";
    o.instrument = fmt::format("SYM{}", i % 400);
    o.side = i % 2 == 0 ? "BUY" : "SELL";
    o.order_type = "LIMIT";
    o.status = i % 5 == 0 ? "WORKING" : "FILLED";
    o.quantity = 100;
    o.filled_quantity = 100;
    o.limit_price = 100.0 + i % 50;
    o.average_price = 100.0 + i % 50;
    o.transaction_time = fmt::format("2024-05-01T{:02}:{:02}:{:02}.{:03}Z", (i / 3600) % 24,
                                     (i / 60) % 60, i % 60, i % 1000);
    OrderLeg leg;
    leg.instrument = o.instrument;
    leg.position_effect = (i / 2) % 2 == 0 ? "OPENING" : "CLOSING";
    leg.quantity = 100;
    o.legs = std::vector<OrderLeg>{leg};
    return o;
}

app::SeenOrders remembered(int count) {
    app::SeenOrders seen;
    std::vector<Order> all;
    all.reserve(count);
    for (int i = 0; i < count; ++i) {
        all.push_back(remembered_order(i));
    }
    app::merge_orders(seen, all, {});
    return seen;
}

// The two rebuilds every draw makes, alone, to see where a pass spends its time.
void BM_SortOrders(benchmark::State& state) {
    const auto seen = remembered(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::sorted_orders(seen));
    }
}
BENCHMARK(BM_SortOrders)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RealizedPnl(benchmark::State& state) {
    const auto seen = remembered(static_cast<int>(state.range(0)));
    const auto sorted = app::sorted_orders(seen);
    for (auto _ : state) {
        benchmark::DoNotOptimize(realized_pnl(sorted));
    }
}
BENCHMARK(BM_RealizedPnl)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FullPass(benchmark::State& state) {
    const int orders = static_cast<int>(state.range(0));
    app::App app;
    app.config.hotkeys = Config::default_hotkeys();
    AccountInfo account;
    account.id = "ACC-1";
    account.paper_money = true;
    app.state.apply(event::Accounts{{account}, account});
    std::vector<Position> positions;
    for (int i = 0; i < 500; ++i) {
        Position p;
        p.symbol = fmt::format("SYM{}", i);
        p.quantity = i % 7 - 3;
        p.cost = 1000 + i;
        positions.push_back(p);
    }
    app.state.apply(event::Positions{"ACC-1", positions});
    std::vector<Order> all;
    all.reserve(orders);
    for (int i = 0; i < orders; ++i) {
        all.push_back(remembered_order(i));
    }
    app::merge_orders(app.seen_orders, all, {});
    // The account state holds the last stream update; the rest are remembered only.
    app.state.apply(event::Orders{"ACC-1", {all.end() - std::min(orders, 20), all.end()}});
    app.orders_focused = true;
    app.orders_view.selected = 3;
    app.active_symbol = "SYM3";

    term::TestBackend backend(160, 50);
    term::Terminal terminal(backend);
    // What reaches the remembered orders before each pass: nothing (a quiet market), a new
    // status of one order (a busy stream: its instrument's P&L is settled again), or one new
    // order (it is put into its place in the list and its instrument settled).
    const auto update = static_cast<int>(state.range(1));
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        if (update == 1) {
            Order changed = all[static_cast<std::size_t>(tick % orders)];
            changed.status = tick % 2 == 0 ? "WORKING" : "PARTIAL";
            app.state.apply(event::Orders{"ACC-1", {changed}});
        } else if (update == 2) {
            app.state.apply(event::Orders{"ACC-1", {remembered_order(orders + tick)}});
        }
        app::prepare_pass(app);
        auto drawn = terminal.draw(
            [&](term::Frame& frame) { app::draw_screen(app, "0.9.360 (bench)", frame); });
        benchmark::DoNotOptimize(drawn);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullPass)
    ->ArgNames({"orders", "update"})  // update: 0 none, 1 a new status, 2 a new order
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// What one pass of a busy symbol brings at 100 ms a pass: 500 book updates and 200 prints a
// second (whole books, as DXtrade sends them), and a few quotes.
constexpr int kBooksPerPass = 50;
constexpr int kPrintsPerPass = 20;
constexpr int kQuotesPerPass = 5;

event::Depth busy_book(int tick) {
    event::Depth book;
    book.symbol = "SYM3";
    for (int i = 0; i < 10; ++i) {
        const double shift = 0.01 * (tick % 7);
        const double bid_size = 100.0 + (tick + i) % 9 * 100;
        const double ask_size = 100.0 + (tick + 2 * i) % 9 * 100;
        book.bids.push_back(
            DepthLevel{100.00 - 0.01 * i + shift, bid_size, {MarketMaker{"NSDQ", 100}}});
        book.asks.push_back(
            DepthLevel{100.02 + 0.01 * i + shift, ask_size, {MarketMaker{"ARCA", 100}}});
    }
    return book;
}

event::TimeAndSale busy_print(std::int64_t time_ms, int tick) {
    event::TimeAndSale print;
    print.symbol = "SYM3";
    print.time = time_ms;
    print.price = 100.00 + 0.01 * (tick % 5);
    print.size = 100;
    print.exchange_code = "Q";
    return print;
}

// A main-loop pass (drain, derive, draw at 160 × 48) while the active symbol's market is busy:
// each pass takes a pass's worth of books, prints and quotes from the event channel, as the
// stream thread leaves them. montage: 0 today's screen, 1 with the montage (a watchlist of 10,
// book, tape and a chart of half an hour of prices, which moves every pass).
void BM_BusyMarketPass(benchmark::State& state) {
    const bool montage = state.range(0) == 1;
    auto clock_ms = std::make_shared<std::int64_t>(1'736'953'200'000);  // 2025-01-15 15:00 UTC
    app::App app;
    app.services.now = [clock_ms] {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(*clock_ms));
    };
    app.config.hotkeys = Config::default_hotkeys();
    if (montage) {
        MontageConfig config;
        for (int i = 0; i < 10; ++i) {
            config.watchlist.push_back(fmt::format("SYM{}", i));
        }
        app.config.montage = config;
        app.watchlist = config.watchlist;
    }
    app::apply_montage_limits(app);
    AccountInfo account;
    account.id = "ACC-1";
    account.paper_money = true;
    app.state.apply(event::Accounts{{account}, account});
    std::vector<Position> positions;
    for (int i = 0; i < 20; ++i) {
        Position p;
        p.symbol = fmt::format("SYM{}", i);
        p.quantity = 100;
        positions.push_back(p);
    }
    app.state.apply(event::Positions{"ACC-1", positions});
    std::vector<Order> all;
    for (int i = 0; i < 1000; ++i) {
        all.push_back(remembered_order(i));
    }
    app::merge_orders(app.seen_orders, all, {});
    app.positions_view.selected = 3;
    auto [sender, receiver] = make_channel<BrokerEvent>();
    app.events_rx = std::move(receiver);
    // Half an hour of prices already on the chart, one a second.
    for (int s = 1800; s > 0; --s) {
        app.state.apply(busy_print(*clock_ms - s * 1000, s));
    }
    for (int i = 0; i < 10; ++i) {
        PriceQuote q;
        q.symbol = fmt::format("SYM{}", i);
        q.bid = 100.0;
        q.ask = 100.02;
        q.last = 100.01;
        sender.send(event::PriceUpdate{q});
    }
    term::TestBackend backend(160, 48);
    term::Terminal terminal(backend);
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        *clock_ms += 100;
        for (int i = 0; i < kBooksPerPass; ++i) {
            sender.send(busy_book(tick * kBooksPerPass + i));
        }
        for (int i = 0; i < kPrintsPerPass; ++i) {
            sender.send(busy_print(*clock_ms - 100 + 5 * i, tick + i));
        }
        for (int i = 0; i < kQuotesPerPass; ++i) {
            PriceQuote q;
            q.symbol = fmt::format("SYM{}", (tick + i) % 10);
            q.bid = 100.0 + 0.01 * (tick % 3);
            q.ask = q.bid.value() + 0.02;
            q.last = q.bid.value() + 0.01;
            sender.send(event::PriceUpdate{q});
        }
        app::prepare_pass(app);
        auto drawn = terminal.draw(
            [&](term::Frame& frame) { app::draw_screen(app, "0.9.360 (bench)", frame); });
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["cells_sent_last_pass"] =
        static_cast<double>(backend.last_flushed_cells().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusyMarketPass)->ArgName("montage")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

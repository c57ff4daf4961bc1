// Resident memory of the application's picture with 100,000 remembered orders and 500
// positions, as a connected session holds it after a busy day: the account state, the
// remembered orders and the orders view derived from them (sorted list, realized P&L), and a
// drawn frame.
//
//   build/bench/bench/memory_measure [ORDERS] [POSITIONS]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/session/screen.hpp"
#include "term/terminal.hpp"
#include "term/test_backend.hpp"

namespace {

using namespace velquor;

long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// An order as the DXtrade stream delivers it, times and a leg included.
Order order(int i) {
    Order o;
    o.account = "DEMO-1001";
    o.order_id = fmt::format("{}", 7'000'000 + i);
    o.order_code = o.order_id;
    o.order_chain_id = fmt::format("{}", 9'000'000 + i);
    o.version = 3;
    o.order_type = "LIMIT";
    o.instrument = fmt::format("SYM{}", i % 500);
    o.status = i % 5 == 0 ? "WORKING" : "FILLED";
    o.final_status = i % 5 != 0;
    o.side = i % 2 == 0 ? "BUY" : "SELL";
    o.tif = "DAY";
    o.time_in_force = "DAY";
    o.quantity = 100;
    o.limit_price = 100.0 + i % 50;
    o.average_price = 100.0 + i % 50;
    o.filled_quantity = 100;
    o.remaining_quantity = 0;
    o.issue_time = fmt::format("{}", 1'765'800'000'000LL + i * 250);
    o.transaction_time = fmt::format("{}", 1'765'800'000'100LL + i * 250);
    OrderLeg leg;
    leg.instrument = o.instrument;
    leg.position_effect = (i / 2) % 2 == 0 ? "OPENING" : "CLOSING";
    leg.quantity = 100;
    o.legs = std::vector<OrderLeg>{leg};
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const int orders = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int positions = argc > 2 ? std::atoi(argv[2]) : 500;
    const long before = resident_bytes();

    app::App app = app::make_app(Config{}, {});
    std::vector<Position> held;
    for (int i = 0; i < positions; ++i) {
        Position p;
        p.symbol = fmt::format("SYM{}", i);
        p.uid = fmt::format("DEMO-1001-{}", i);
        p.quantity = 100 + i;
        p.cost = 18'000.0 + i;
        p.cost_basis = 180.0;
        held.push_back(std::move(p));
    }
    app.state.positions = std::move(held);
    const auto now = std::chrono::system_clock::now();
    // Orders arrive a batch at a time, as their events do.
    std::vector<Order> batch;
    for (int i = 0; i < orders; ++i) {
        batch.push_back(order(i));
        if (batch.size() == 100 || i + 1 == orders) {
            app::remember_orders(app, batch, now);
            batch.clear();
        }
    }
    const long with_orders = resident_bytes();
    term::TestBackend backend(120, 40);
    term::Terminal terminal(backend);
    (void)terminal.draw([&](term::Frame& frame) { app::draw_screen(app, "bench", frame); });
    const long drawn = resident_bytes();

    std::printf("resident before: %.1f MiB\n", before / 1048576.0);
    std::printf("with %d remembered orders and %d positions: %.1f MiB (+%.1f MiB)\n", orders,
                positions, with_orders / 1048576.0, (with_orders - before) / 1048576.0);
    std::printf("after the first draw (orders view built): %.1f MiB (+%.1f MiB)\n",
                drawn / 1048576.0, (drawn - before) / 1048576.0);
    std::printf("per remembered order, view included: %.0f bytes\n",
                static_cast<double>(drawn - before) / orders);
    return 0;
}

// Throughput of IBKR market data: TWS tick frames read by a connection's reader thread
// (framing, field splitting, decoding, routing by request id) and turned by the market-data
// feed into `PriceUpdate` events, as the backend's market-data thread does. The mix is what a
// live top-of-book stream sends: bid and ask tickPrice each followed by its tickSize, and now
// and then a trade (last, last size, volume, last time). Beside it, dxtrade_frames_bench gives
// the DXtrade stream's figure.
#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "ibkr/market_feed.hpp"
#include "ibkr/market_link.hpp"
#include "ibkr/tws/connection.hpp"
#include "ibkr/tws/protocol.hpp"
#include "memory_tws_socket.hpp"

namespace velquor::ibkr {
namespace {

using namespace std::chrono_literals;

constexpr int kTicks = 200'000;

using testing_support::framed_fields;
using testing_support::MemoryTwsSocket;

std::string tick_frames(int request_id) {
    const std::string id = std::to_string(request_id);
    std::string out;
    for (int i = 0; i < kTicks;) {
        const std::string bid = fmt::format("{:.2f}", 150.0 + (i % 50) * 0.01);
        const std::string ask = fmt::format("{:.2f}", 150.02 + (i % 50) * 0.01);
        out += framed_fields({"1", "6", id, "1", bid, "300", "1"});
        out += framed_fields({"2", "6", id, "0", "300"});
        out += framed_fields({"1", "6", id, "2", ask, "200", "1"});
        out += framed_fields({"2", "6", id, "3", "200"});
        i += 4;
        if (i % 20 == 0) {
            out += framed_fields({"1", "6", id, "4", bid, "100", "0"});
            out += framed_fields({"2", "6", id, "8", std::to_string(100000 + i)});
            out += framed_fields({"46", "6", id, "45", std::to_string(1736951400 + i)});
            i += 3;
        }
    }
    return out;
}

void BM_TwsTicksToPriceUpdates(benchmark::State& state) {
    std::int64_t ticks = 0;
    std::int64_t updates = 0;
    for (auto _ : state) {
        // The handshake at once, the ticks once the clock runs.
        const std::string handshake = framed_fields({"178", "20250101 12:00:00 EST"}) +
                                      framed_fields({"15", "1", "DU111"}) +
                                      framed_fields({"9", "1", "1"});
        auto socket = std::make_unique<MemoryTwsSocket>(
            handshake + tick_frames(tws::kFirstRequestId),  // the first request's id
            handshake.size(), std::numeric_limits<std::size_t>::max());
        MemoryTwsSocket* raw = socket.get();
        tws::ConnectOptions options;
        options.on_log = [](std::string_view) {};
        auto connection = tws::Connection::connect(std::move(options), std::move(socket));
        if (!connection) {
            state.SkipWithError(connection.error().message.c_str());
            return;
        }
        auto messages = (*connection)->subscribe_market_data();
        ConnectionMarketLink link(*connection);
        std::int64_t seen = 0;
        MarketFeed feed(link, MarketDataMode::Live, {}, [&seen](BrokerEvent event) {
            seen += std::holds_alternative<event::PriceUpdate>(event) ? 1 : 0;
            return true;
        }, [](std::string_view) {});
        feed.want({MarketWish::Kind::Quotes, {"AAPL"}});
        const auto start = std::chrono::steady_clock::now();
        raw->release();
        std::int64_t messages_read = 0;
        while (const auto message = messages->next()) {
            feed.on_message(*message);
            ++messages_read;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        ticks += messages_read;
        updates += seen;
        (*connection)->close();
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["updates/s"] =
        benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TwsTicksToPriceUpdates)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velquor::ibkr

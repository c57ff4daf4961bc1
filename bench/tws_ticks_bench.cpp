// Throughput of IBKR market data: TWS tick frames read by a connection's reader thread
// (framing, field splitting, decoding, routing by request id) and turned by the market-data
// feed into `PriceUpdate` events, as the backend's market-data thread does. The mix is what a
// live top-of-book stream sends: bid and ask tickPrice each followed by its tickSize, and now
// and then a trade (last, last size, volume, last time). Beside it, dxtrade_frames_bench gives
// the DXtrade stream's figure.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "ibkr/market_feed.hpp"
#include "ibkr/market_link.hpp"
#include "ibkr/tws/connection.hpp"
#include "ibkr/tws/framing.hpp"

namespace velquor::ibkr {
namespace {

using namespace std::chrono_literals;

constexpr int kTicks = 200'000;

std::string framed(std::initializer_list<std::string_view> fields) {
    std::string payload;
    for (const std::string_view field : fields) {
        payload += field;
        payload += '\0';
    }
    return tws::frame(payload);
}

// Hands out the handshake at once and the ticks once they are set; then the end of stream.
class TickSocket final : public tws::Socket {
public:
    TickSocket()
        : bytes_(framed({"178", "20250101 12:00:00 EST"}) + framed({"15", "1", "DU111"}) +
                 framed({"9", "1", "1"})) {}

    Result<void> write_all(std::span<const char>) override { return {}; }

    Result<std::size_t> read_some(std::span<char> into,
                                  std::optional<std::chrono::milliseconds> timeout) override {
        std::unique_lock lock(mutex_);
        if (!timeout) {
            changed_.wait(lock, [this] { return shut_ || offset_ < bytes_.size() || ended_; });
        }
        if (shut_ || offset_ >= bytes_.size()) {
            return std::size_t{0};
        }
        const std::size_t n = std::min(into.size(), bytes_.size() - offset_);
        std::memcpy(into.data(), bytes_.data() + offset_, n);
        offset_ += n;
        return n;
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shut_ = true;
        }
        changed_.notify_all();
    }

    void send_then_end(const std::string& ticks) {
        {
            std::lock_guard lock(mutex_);
            bytes_ += ticks;
            ended_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    std::size_t offset_ = 0;
    bool ended_ = false;
    bool shut_ = false;
};

std::string tick_frames(int request_id) {
    const std::string id = std::to_string(request_id);
    std::string out;
    for (int i = 0; i < kTicks;) {
        const std::string bid = fmt::format("{:.2f}", 150.0 + (i % 50) * 0.01);
        const std::string ask = fmt::format("{:.2f}", 150.02 + (i % 50) * 0.01);
        out += framed({"1", "6", id, "1", bid, "300", "1"});
        out += framed({"2", "6", id, "0", "300"});
        out += framed({"1", "6", id, "2", ask, "200", "1"});
        out += framed({"2", "6", id, "3", "200"});
        i += 4;
        if (i % 20 == 0) {
            out += framed({"1", "6", id, "4", bid, "100", "0"});
            out += framed({"2", "6", id, "8", std::to_string(100000 + i)});
            out += framed({"46", "6", id, "45", std::to_string(1736951400 + i)});
            i += 3;
        }
    }
    return out;
}

void BM_TwsTicksToPriceUpdates(benchmark::State& state) {
    std::int64_t ticks = 0;
    std::int64_t updates = 0;
    for (auto _ : state) {
        auto socket = std::make_unique<TickSocket>();
        TickSocket* raw = socket.get();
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
        const std::string frames = tick_frames(tws::kFirstRequestId);  // the first request's id
        const auto start = std::chrono::steady_clock::now();
        raw->send_then_end(frames);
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

// Bytes from TWS through a connection: framing, field splitting and the dispatch to every
// message decoder on the reader thread; the order events and P&L that come out go on as the
// IBKR backend takes them, into an account state.
//
// The first byte picks the server version, the size of each socket read, and whether the input
// holds the handshake too or TWS's answers after a valid handshake. Those then flow only once
// the order and P&L subscriptions are in place, so every run of an input does the same.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ibkr/account_entry.hpp"
#include "ibkr/market_feed.hpp"
#include "ibkr/market_link.hpp"
#include "ibkr/order_table.hpp"
#include "ibkr/pnl_metrics.hpp"
#include "ibkr/tws/connection.hpp"
#include "ibkr/tws/framing.hpp"
#include "ibkr/tws/protocol.hpp"
#include "state/account_state.hpp"

namespace {

using namespace velquor;
using namespace std::chrono_literals;

constexpr std::string_view kAccount = "DU1234567";

// Reads give `bytes` in chunks: the first `open` bytes at once, the rest once released, then the
// end of the stream. Reads with a time-out (the handshake) never wait for the release.
class MemorySocket final : public tws::Socket {
  public:
    MemorySocket(std::string bytes, std::size_t open, std::size_t chunk)
        : bytes_(std::move(bytes)), open_(std::min(open, bytes_.size())), chunk_(chunk) {}

    Result<void> write_all(std::span<const char>) override { return {}; }

    Result<std::size_t> read_some(std::span<char> into,
                                  std::optional<std::chrono::milliseconds> timeout) override {
        std::unique_lock lock(mutex_);
        if (!timeout) {
            changed_.wait(lock, [this] { return shut_ || released_ || offset_ < open_; });
        }
        const std::size_t end = released_ ? bytes_.size() : open_;
        if (shut_ || offset_ >= end) {
            return std::size_t{0};
        }
        const std::size_t n = std::min({chunk_, into.size(), end - offset_});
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

    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::string bytes_;
    const std::size_t open_;
    const std::size_t chunk_;
    std::size_t offset_ = 0;
    bool released_ = false;
    bool shut_ = false;
};

std::string framed_fields(std::initializer_list<std::string_view> fields) {
    std::string payload;
    for (const std::string_view field : fields) {
        payload += field;
        payload += '\0';
    }
    return tws::frame(payload);
}

// The market data of the input through the backend's feed into the state: after the P&L
// request (1900000000), requests for one symbol take the next ids (1900000001 quotes,
// 1900000002 depth, 1900000003 prints), so the input's ticks, rows, prints and errors name
// live requests.
void drain_market_data(tws::Subscription<tws::MarketMessage>& messages, ibkr::MarketFeed& feed) {
    while (const auto message = messages.next()) {
        feed.on_message(*message);
    }
}

// Waits for the end of the stream; with `state`, the events go on as the backend takes them.
void drain(tws::Connection& connection, AccountState* state,
           std::optional<tws::Subscription<tws::Pnl>> pnl) {
    auto orders = connection.subscribe_order_updates();
    if (orders) {
        ibkr::OrderTable table;
        while (const auto update = orders->next()) {
            if (!state) {
                continue;
            }
            if (auto order = table.apply(*update)) {
                state->apply(event::Orders{std::string(kAccount), {std::move(*order)}});
            }
        }
    }
    if (pnl && state) {
        while (const auto message = pnl->next()) {
            state->apply(event::AccountMetrics{std::string(kAccount),
                                               ibkr::metrics_with_pnl(std::nullopt, *message)});
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool reply_from_input = (mode & 1) != 0;
    const int version = tws::kMinServerVersion + (mode >> 1) % 3;
    const std::size_t chunk = (mode >> 3) == 0 ? std::numeric_limits<std::size_t>::max()
                                               : static_cast<std::size_t>(mode >> 3);

    std::string bytes;
    std::size_t open = 0;
    if (reply_from_input) {
        // The whole input is there from the start: nothing subscribes before it flows.
        bytes = input;
        open = bytes.size();
    } else {
        bytes = framed_fields({std::to_string(version), "20250101 12:00:00 EST"}) +
                framed_fields({"15", "1", kAccount}) + framed_fields({"9", "1", "100"});
        open = bytes.size();
        bytes += input;
    }
    auto socket = std::make_unique<MemorySocket>(std::move(bytes), open, chunk);
    MemorySocket* memory = socket.get();
    if (reply_from_input) {
        memory->release();
    }

    tws::ConnectOptions options;
    options.client_id = 7;
    options.connect_timeout = 1s;
    options.ready_timeout = 1s;
    options.on_error = [](const tws::ErrorMessage&) {};
    options.on_log = [](std::string_view) {};
    auto connection = tws::Connection::connect(std::move(options), std::move(socket));
    if (!connection) {
        return 0;
    }
    AccountState state([](std::string_view) {});
    state.apply(event::Accounts{{ibkr::account_entry(kAccount)}, ibkr::account_entry(kAccount)});
    std::optional<tws::Subscription<tws::Pnl>> pnl;
    std::optional<tws::Subscription<tws::MarketMessage>> market;
    // Requests go out to nowhere; their ids are what the input's answers can name.
    ibkr::ConnectionMarketLink link(*connection);
    ibkr::MarketFeed feed(link, ibkr::MarketDataMode::Live, {},
                          [&state](BrokerEvent event) {
                              state.apply(std::move(event));
                              return true;
                          },
                          [](std::string_view) {});
    if (!reply_from_input) {
        if (auto subscribed = (*connection)->subscribe_pnl(kAccount)) {
            pnl = std::move(*subscribed);
        }
        if (auto subscribed = (*connection)->subscribe_market_data()) {
            market = std::move(*subscribed);
            feed.want({ibkr::MarketWish::Kind::Quotes, {"AAPL"}});
            feed.want({ibkr::MarketWish::Kind::AddDepth, {"AAPL"}});
            feed.want({ibkr::MarketWish::Kind::AddTrades, {"AAPL"}});
        }
    }
    memory->release();
    // Whether the order stream is taken before the input's end is read depends on the threads'
    // timing when the input also holds the handshake, so only the decoding counts then.
    drain(**connection, reply_from_input ? nullptr : &state, std::move(pnl));
    if (market) {
        drain_market_data(*market, feed);
    }
    (*connection)->close();
    return 0;
}

// Bytes from TWS through a connection: framing, field splitting and the dispatch to every
// message decoder on the reader thread; the order events and P&L that come out go on as the
// IBKR backend takes them, into an account state.
//
// The first byte picks the server version, the size of each socket read, and whether the input
// holds the handshake too or TWS's answers after a valid handshake. Those then flow only once
// the order and P&L subscriptions are in place, so every run of an input does the same.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ibkr/account_entry.hpp"
#include "ibkr/market_feed.hpp"
#include "ibkr/market_link.hpp"
#include "ibkr/order_table.hpp"
#include "ibkr/pnl_metrics.hpp"
#include "ibkr/tws/connection.hpp"
#include "ibkr/tws/protocol.hpp"
#include "memory_tws_socket.hpp"
#include "state/account_state.hpp"

namespace {

using namespace velquor;
using namespace std::chrono_literals;

constexpr std::string_view kAccount = "DU1234567";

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
        bytes = testing_support::framed_fields({std::to_string(version), "20250101 12:00:00 EST"}) +
                testing_support::framed_fields({"15", "1", kAccount}) + testing_support::framed_fields({"9", "1", "100"});
        open = bytes.size();
        bytes += input;
    }
    auto socket = std::make_unique<testing_support::MemoryTwsSocket>(std::move(bytes), open, chunk);
    testing_support::MemoryTwsSocket* memory = socket.get();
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

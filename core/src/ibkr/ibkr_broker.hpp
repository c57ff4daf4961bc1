#pragma once

#include <memory>

#include "broker/broker.hpp"
#include "ibkr/backend_settings.hpp"
#include "ibkr/backend_state.hpp"
#include "ibkr/line_sink.hpp"
#include "ibkr/stream_threads.hpp"

namespace velquor::ibkr {

/// The IBKR backend: every `Broker` operation over one TWS connection. Failures are
/// `Configuration` errors, except the short-locate operations (`Http`).
/// Thread-safety: every member is safe from any thread; operations block until TWS answers
/// (or the client's time-out) and share the connection with the stream threads.
class IbkrBroker final : public Broker {
public:
    IbkrBroker(std::shared_ptr<BackendState> state, LineSink log,
               std::shared_ptr<StreamThreads> threads, BackendSettings settings = {});
    /// Shuts the backend down as `disconnect` does (without its lines) when that was not
    /// called, then waits for the stream threads. Must not run on a stream thread.
    ~IbkrBroker() override;
    IbkrBroker(const IbkrBroker&) = delete;
    IbkrBroker& operator=(const IbkrBroker&) = delete;

    /// Market and limit orders; a stop order fails ("Unsupported order type: …").
    Result<std::string> place_order(const velquor::OrderTicket& ticket) const override;
    /// `order_id` must read as a 32-bit integer; `account_id` is not used.
    Result<std::string> cancel_order(std::string_view account_id,
                                     std::string_view order_id) const override;
    /// Always fails: TWS has no close of its own (with `close_positions` set, the application
    /// closes by a market order instead).
    Result<std::string> close_position(std::string_view position_code,
                                       std::string_view symbol) const override;
    Result<std::vector<SymbolMatch>> search_symbol(std::string_view text) const override;
    Result<Instrument> get_instrument_info(std::string_view symbol) const override;
    /// Records the account for later orders and position requests; always succeeds.
    Result<void> switch_account(std::string_view account_id) const override;
    /// With market data set, hand the symbols to the market-data thread and return at once;
    /// otherwise they do nothing.
    Result<void> subscribe_quotes(const std::vector<std::string>& symbols) const override;
    Result<void> subscribe_depth(const std::vector<std::string>& symbols_to_add,
                                 const std::vector<std::string>& symbols_to_remove) const override;
    Result<void> subscribe_time_and_sale(
        const std::vector<std::string>& symbols_to_add,
        const std::vector<std::string>& symbols_to_remove) const override;
    /// The current account's positions with a quantity other than 0; a failed request gives
    /// an empty list.
    Result<std::vector<Position>> fetch_positions() const override;
    /// Every working order of the login; a failed request gives an empty list.
    Result<std::vector<Order>> fetch_open_orders() const override;
    std::string_view broker_name() const override { return "ibkr"; }
    Result<void> request_order_history(std::int64_t from, std::int64_t to) const override;
    Result<void> issue_short_locate(std::string_view symbol, std::int64_t quantity) const override;
    Result<void> accept_short_locate(std::string_view short_locate_order_id) const override;
    Result<void> decline_short_locate(std::string_view locate_id) const override;
    /// Sets the shutdown flag and closes the TWS connection, which ends the subscriptions and
    /// so the stream threads. A second call only says the client is already gone.
    void disconnect() const override;
    /// Neither closes positions nor reports switches: TWS has no such messages. With
    /// `close_positions` a market order closes.
    BrokerCapabilities capabilities() const override {
        return {.market_order_closes = settings_.close_positions};
    }

private:
    std::shared_ptr<BackendState> state_;
    LineSink log_;
    std::shared_ptr<StreamThreads> threads_;
    BackendSettings settings_;

    Result<void> post(MarketWish wish) const;
};

}  // namespace velquor::ibkr

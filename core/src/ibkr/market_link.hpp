#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "broker/result.hpp"
#include "ibkr/backend_state.hpp"
#include "ibkr/tws/market_data.hpp"
#include "ibkr/tws/types.hpp"

namespace velquor::ibkr {

/// What the market-data feed asks of TWS: the requests it starts and stops. Over the
/// backend's connection in the application; scripted in tests.
class MarketLink {
public:
    virtual ~MarketLink() = default;
    /// The contract market data is asked for: SMART-routed, with TWS's own contract id and
    /// listing exchange where TWS knows the symbol.
    virtual Result<tws::Contract> contract_for(const std::string& symbol) = 0;
    virtual Result<void> set_market_data_type(tws::MarketDataKind kind) = 0;
    virtual Result<int> request_quotes(const tws::Contract& contract) = 0;
    virtual Result<int> request_depth(const tws::Contract& contract, int rows) = 0;
    virtual Result<int> request_trades(const tws::Contract& contract) = 0;
    virtual void cancel_quotes(int request_id) = 0;
    virtual void cancel_depth(int request_id) = 0;
    virtual void cancel_trades(int request_id) = 0;
    /// A request TWS ended itself: its id is dropped without a cancel.
    virtual void forget(int request_id) = 0;
};

/// The link over a TWS connection. Used by one thread only.
class ConnectionMarketLink final : public MarketLink {
public:
    /// The connection to use now; fails once it is gone.
    using ClientSource = std::function<Result<std::shared_ptr<tws::Connection>>()>;

    /// Over the backend's connection; each symbol's contract is looked up once.
    explicit ConnectionMarketLink(std::shared_ptr<BackendState> state);
    /// Over `client` with plain SMART stock contracts and no lookup (benchmarks, fuzzing).
    explicit ConnectionMarketLink(std::shared_ptr<tws::Connection> client);

    Result<tws::Contract> contract_for(const std::string& symbol) override;
    Result<void> set_market_data_type(tws::MarketDataKind kind) override;
    Result<int> request_quotes(const tws::Contract& contract) override;
    Result<int> request_depth(const tws::Contract& contract, int rows) override;
    Result<int> request_trades(const tws::Contract& contract) override;
    void cancel_quotes(int request_id) override;
    void cancel_depth(int request_id) override;
    void cancel_trades(int request_id) override;
    void forget(int request_id) override;

private:
    ClientSource client_;
    bool look_up_contracts_ = true;
    std::map<std::string, tws::Contract> contracts_;
};

}  // namespace velquor::ibkr

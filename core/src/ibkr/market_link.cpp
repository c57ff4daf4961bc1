/*
 * Passes market-data calls on to a TWS connection, which it asks its source for at each use
 * instead of keeping one. Calls that start something return the source's error when there is no
 * connection; calls that stop something then do nothing. Contracts found by lookup are cached per
 * symbol and do not depend on the connection that supplied them.
 */
#include "ibkr/market_link.hpp"

#include <fmt/format.h>

namespace velquor::ibkr {

namespace {

// Depth aggregated over every venue the account has depth for: one request per symbol.
constexpr bool kSmartDepth = true;

}  // namespace

ConnectionMarketLink::ConnectionMarketLink(std::shared_ptr<BackendState> state)
    : client_([state = std::move(state)] { return state->client(); }) {}

// The closure shares ownership of `client` and returns it each time, so this source never fails.
ConnectionMarketLink::ConnectionMarketLink(std::shared_ptr<tws::Connection> client)
    : client_([client = std::move(client)]() -> Result<std::shared_ptr<tws::Connection>> {
          return client;
      }),
      look_up_contracts_(false) {}

// The cache is tried before the connection, so a symbol already known resolves even while there is
// none. Failures are not stored, and the next call looks the symbol up again.
Result<tws::Contract> ConnectionMarketLink::contract_for(const std::string& symbol) {
    if (!look_up_contracts_) {
        return tws::stock_contract(symbol);
    }
    if (auto known = contracts_.find(symbol); known != contracts_.end()) {
        return known->second;
    }
    const auto client = client_();
    if (!client) {
        return fail(client.error());
    }
    const auto details = (*client)->contract_details(tws::stock_contract(symbol));
    if (!details) {
        return fail(details.error());
    }
    if (details->empty()) {
        return fail(CoreError::configuration(fmt::format("No contract found for {}", symbol)));
    }
    // Where several contracts match, the first one is taken.
    const tws::Contract& found = details->front().contract;
    // Starts from the plain stock contract and copies over just the id, listing exchange and
    // currency, so the routing stays that of the plain contract. An empty currency leaves the
    // default in place.
    tws::Contract contract = tws::stock_contract(symbol);
    contract.con_id = found.con_id;
    contract.primary_exchange = found.primary_exchange;
    if (!found.currency.empty()) {
        contract.currency = found.currency;
    }
    contracts_.emplace(symbol, contract);
    return contract;
}

Result<void> ConnectionMarketLink::set_market_data_type(tws::MarketDataKind kind) {
    const auto client = client_();
    if (!client) {
        return fail(client.error());
    }
    return (*client)->request_market_data_type(kind);
}

Result<int> ConnectionMarketLink::request_quotes(const tws::Contract& contract) {
    const auto client = client_();
    if (!client) {
        return fail(client.error());
    }
    return (*client)->request_market_data(contract);
}

Result<int> ConnectionMarketLink::request_depth(const tws::Contract& contract, int rows) {
    const auto client = client_();
    if (!client) {
        return fail(client.error());
    }
    return (*client)->request_market_depth(contract, rows, kSmartDepth);
}

Result<int> ConnectionMarketLink::request_trades(const tws::Contract& contract) {
    const auto client = client_();
    if (!client) {
        return fail(client.error());
    }
    return (*client)->request_tick_by_tick(contract, "Last");
}

void ConnectionMarketLink::cancel_quotes(int request_id) {
    if (const auto client = client_()) {
        (*client)->cancel_market_data(request_id);
    }
}

// Passes the same depth flag as request_depth, since TWS expects a cancel to match its request.
void ConnectionMarketLink::cancel_depth(int request_id) {
    if (const auto client = client_()) {
        (*client)->cancel_market_depth(request_id, kSmartDepth);
    }
}

void ConnectionMarketLink::cancel_trades(int request_id) {
    if (const auto client = client_()) {
        (*client)->cancel_tick_by_tick(request_id);
    }
}

void ConnectionMarketLink::forget(int request_id) {
    if (const auto client = client_()) {
        (*client)->forget_market_request(request_id);
    }
}

}  // namespace velquor::ibkr

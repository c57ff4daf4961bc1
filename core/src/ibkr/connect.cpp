/*
 * Brings up one TWS connection and packs it into a `BrokerConnection`. The order is fixed: open
 * the client, ask for the managed accounts, choose one, refuse a live one unless allowed, load a
 * snapshot, subscribe, and only then build the shared state, the broker and the stream starter.
 * Until that last stage the client and the subscriptions belong to locals of `connect`, so an
 * early return releases them.
 */
#include "ibkr/connect.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "ibkr/account_entry.hpp"
#include "ibkr/account_fetch.hpp"
#include "ibkr/account_summary.hpp"
#include "ibkr/backend_settings.hpp"
#include "ibkr/backend_state.hpp"
#include "ibkr/ibkr_broker.hpp"
#include "ibkr/tws/connection.hpp"
#include "state/account_state.hpp"

namespace velquor::ibkr {

namespace {

Result<std::shared_ptr<tws::Connection>> open_client(const ConnectTarget& target) {
    // The address is split first, so a malformed one fails before any connection is tried.
    const auto endpoint = tws::split_address(target.address);
    if (!endpoint) {
        return fail(endpoint.error());
    }
    tws::ConnectOptions options;
    options.host = endpoint->first;
    options.port = endpoint->second;
    options.client_id = target.client_id;
    return tws::Connection::connect(std::move(options));
}

std::vector<AccountInfo> account_entries(const std::vector<std::string>& ids) {
    std::vector<AccountInfo> entries;
    entries.reserve(ids.size());
    for (const auto& id : ids) {
        entries.push_back(account_entry(id));
    }
    return entries;
}

// The positions, open orders and money figures of the current account as they are now; a
// request that fails leaves its part out, and the state then knows it does not know them.
void load_snapshot(AccountState& state, tws::Connection& client, const std::string& account,
                   const LineSink& log) {
    if (auto positions = fetch_positions(client, account, log)) {
        state.apply(event::Positions{account, std::move(*positions)});
    } else {
        state.apply(event::PositionsUnknown{account, "the positions request failed"});
    }
    if (auto orders = fetch_open_orders(client, log)) {
        // An empty answer sends no event, yet the ledger is still told that the fetch worked:
        // having no open orders is knowledge, unlike a failed request.
        if (!orders->empty()) {
            state.apply(event::Orders{account, std::move(*orders)});
        }
        state.ledger.on_open_orders_fetched();
    } else {
        state.ledger.on_orders_unknown("the open orders request failed");
    }
    // The money figures have no "unknown" event; when they are absent, the state is simply not
    // given any.
    if (auto metrics = account_summary(client, account)) {
        state.apply(event::AccountMetrics{account, std::move(*metrics)});
    }
}

// The watchlist's quotes stay open beside the symbols shown last; the book has the rows the
// montage shows.
MarketFeedLimits market_limits(const Config& config) {
    MarketFeedLimits limits;
    if (config.montage) {
        // Adds to the default instead of replacing it: a watchlist of 20 symbols raises
        // `quote_lines` by 20. Without a montage section both defaults stand.
        limits.quote_lines += config.montage->watchlist.size();
        limits.depth_rows = static_cast<int>(config.montage->depth_levels);
    }
    return limits;
}

}  // namespace

std::string_view connect_failure_hint(std::string_view error) {
    // The search is case-sensitive, so "Connection reset by peer" on its own matches neither rule
    // and gets no hint.
    if (error.find("fill whole buffer") != std::string_view::npos ||
        error.find("connection reset") != std::string_view::npos) {
        return " — TWS/Gateway may have rejected the connection (duplicate client_id, or "
               "handshake failed). Check that TWS is running and API connections are enabled.";
    }
    // The first text is the POSIX wording of a refused connection, the second the start of the
    // Windows one.
    if (error.find("Connection refused") != std::string_view::npos ||
        error.find("No connection") != std::string_view::npos) {
        return " — is TWS/Gateway running and accepting API connections?";
    }
    return {};
}

Result<BrokerConnection> connect(const Config& config, ConnectOptions options) {
    const LineSink log = line_sink_or_stderr(std::move(options.log));
    ClientIdCounter& counter = options.client_ids ? *options.client_ids : process_client_ids();
    // The attempt is counted before the outcome is known, so a failed connect uses up its id and
    // the next try asks for a different one.
    const ConnectTarget target = connect_target(config.broker, counter.next_attempt());
    log(fmt::format("[ibkr] connecting to {} with client_id={}", target.address, target.client_id));

    auto client = open_client(target);
    if (!client) {
        const std::string& error = client.error().message;
        return fail(CoreError::configuration(
            fmt::format("Failed to connect to TWS/Gateway at {} (client_id={}): {}{}",
                        target.address, target.client_id, error, connect_failure_hint(error))));
    }
    log(fmt::format("[ibkr] connected successfully (server_version={})",
                    (*client)->server_version()));

    const auto managed = (*client)->request_managed_accounts();
    if (!managed) {
        return fail(CoreError::configuration(
            fmt::format("Failed to get managed accounts: {}", managed.error().message)));
    }
    if (managed->empty()) {
        return fail(CoreError::configuration("No managed accounts returned by TWS"));
    }

    const std::optional<std::string> configured =
        config.account ? config.account->id : std::optional<std::string>();
    // A configured id that TWS does not manage falls back to the first managed account without an
    // error. Everything below must therefore use `account`, not the configured id.
    const std::string account = choose_account(*managed, configured);
    const AccountInfo current = account_entry(account);

    AccountState state;
    // The accounts go in before the snapshot, whose events name `account`, so the state already
    // has it as the current one.
    state.apply(event::Accounts{account_entries(*managed), current});

    const bool allow_live = config.account && config.account->allow_live;
    // The guard looks at the chosen account, not the configured one: with "DU999" configured and
    // only "U222" managed, the current account is live and is refused unless `allow_live` is set.
    // A paper flag without a value counts as live. Doing this before the snapshot keeps a refused
    // account from being loaded or subscribed.
    if (!allow_live && !current.paper_money.value_or(false)) {
        return fail(CoreError::live_account_guard(account, false));
    }

    load_snapshot(state, **client, account, log);

    // From here on a failed request ends the connect, whereas a failed snapshot request only left
    // its part out.
    auto orders = (*client)->subscribe_order_updates();
    if (!orders) {
        return fail(CoreError::configuration(
            fmt::format("Failed to start order update stream: {}", orders.error().message)));
    }
    // The order stream is opened without an account, but this one is tied to the chosen account.
    auto pnl = (*client)->subscribe_pnl(account);
    if (!pnl) {
        return fail(CoreError::configuration(
            fmt::format("Failed to start P&L stream: {}", pnl.error().message)));
    }

    const BackendSettings settings = backend_settings(config.broker);
    std::optional<tws::Subscription<tws::MarketMessage>> market;
    if (settings.market_data) {
        auto subscribed = (*client)->subscribe_market_data();
        if (!subscribed) {
            return fail(CoreError::configuration(
                fmt::format("Failed to start market data: {}", subscribed.error().message)));
        }
        market = std::move(*subscribed);
    }

    // The move empties the local handle, so every request through `client` has to come before
    // this. The new state also registers its positions listener here, and from then on a reported
    // change can ask for a fresh read.
    auto shared = std::make_shared<BackendState>(std::move(*client), account);
    auto threads = std::make_shared<StreamThreads>();
    // The broker takes its copies of `shared` and `threads` before `threads` is moved into the
    // stream starter, so both sides work on the same objects.
    auto broker = std::make_shared<IbkrBroker>(shared, log, threads, settings);
    // `Live` only fills the mode field when market data is off; in that case `.market` is empty
    // and there is no subscription for it to apply to.
    StartStream start_stream = make_start_stream({.state = shared,
                                                  .pnl = std::move(*pnl),
                                                  .orders = std::move(*orders),
                                                  .market = std::move(market),
                                                  .market_mode = settings.market_data.value_or(
                                                      MarketDataMode::Live),
                                                  .market_limits = market_limits(config),
                                                  .pace = std::move(options.poll),
                                                  .log = log,
                                                  .threads = std::move(threads)});
    // No time limit here: the stream threads probe TWS themselves and send `StreamStale`.
    return BrokerConnection{std::move(state), std::move(broker), std::move(start_stream),
                            std::nullopt};
}

}  // namespace velquor::ibkr

/*
 * Carries broker operations out over the one client held in the shared backend state. The methods
 * that talk to TWS fetch the client first, return its error when there is none, and put the name
 * of the operation in front of a failed call's message. Market-data subscriptions take another
 * path: they are posted as wishes to the shared state, and the client is only nudged. Shutdown
 * sets the flag, takes the client out of the state and closes it, in that order, from both
 * disconnect and the destructor.
 */
#include "ibkr/ibkr_broker.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "ibkr/account_fetch.hpp"
#include "ibkr/contract_conversion.hpp"
#include "ibkr/order_ticket.hpp"
#include "ibkr/tws/fields.hpp"

namespace velquor::ibkr {

namespace {

// A 32-bit integer written in decimal, optionally signed.
std::optional<int> parse_order_id(std::string_view text) {
    // A leading plus is dropped before parsing, so "+42" reads as 42. The plus of "+-5" stays,
    // because dropping it would turn the text into a valid -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    const auto value = tws::parse_integer(text);
    // The range is checked before the cast narrows the value: 2147483648 gives no id instead of
    // wrapping to a negative one.
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// Keeps only the message of the original error; whatever kind it had, the result is a
// configuration error.
CoreError failure(std::string_view what, const CoreError& error) {
    return CoreError::configuration(fmt::format("{}: {}", what, error.message));
}

}  // namespace

// An empty log is replaced here, so the members can call log_ without checking it.
IbkrBroker::IbkrBroker(std::shared_ptr<BackendState> state, LineSink log,
                       std::shared_ptr<StreamThreads> threads, BackendSettings settings)
    : state_(std::move(state)),
      log_(line_sink_or_stderr(std::move(log))),
      threads_(std::move(threads)),
      settings_(settings) {}

// The order matters: the flag is already up when the close ends the threads' requests, and the
// join comes last because threads still waiting on TWS would otherwise hold it up. After a
// disconnect there is no client left to take, and only the join remains.
IbkrBroker::~IbkrBroker() {
    state_->shutdown().set();
    if (auto client = state_->take_client()) {
        client->close();
    }
    if (threads_) {
        threads_->join();
    }
}

Result<std::string> IbkrBroker::place_order(const velquor::OrderTicket& ticket) const {
    const auto client = state_->client();
    if (!client) {
        return fail(client.error());
    }
    // Both the account and the ticket are settled before an order id is requested, so a ticket
    // that cannot be converted uses up no id.
    const std::string account = state_->account();
    const std::string_view symbol = ticket.symbol;
    auto order = make_tws_order(ticket, account);
    if (!order) {
        return fail(order.error());
    }
    const auto order_id = (*client)->next_order_id();
    if (!order_id) {
        return fail(failure("Failed to place order", order_id.error()));
    }
    // The same id goes on the order and into the call below, and its number is in the text
    // returned to the caller.
    order->order_id = *order_id;
    const auto sent =
        (*client)->place_order(*order_id, tws::stock_contract(std::string(symbol)), *order);
    if (!sent) {
        return fail(failure("Failed to place order", sent.error()));
    }
    return fmt::format("Order {} submitted", *order_id);
}

Result<std::string> IbkrBroker::cancel_order(std::string_view /*account_id*/,
                                             std::string_view order_id) const {
    const auto client = state_->client();
    if (!client) {
        return fail(client.error());
    }
    // The text is parsed only once a client is there, so without a connection the caller gets the
    // connection error even for a malformed id.
    const auto id = parse_order_id(order_id);
    if (!id) {
        return fail(CoreError::configuration(fmt::format("Invalid order ID: {}", order_id)));
    }
    const auto ended = (*client)->cancel_order(*id);
    if (!ended) {
        return fail(failure("Failed to cancel order", ended.error()));
    }
    // TWS refuses to cancel an order it does not know or that has already finished (it may
    // have filled a moment ago); that is no cancel, whatever else follows.
    if (ended->end == tws::CancelEnd::Refused && ended->error) {
        return fail(CoreError::configuration(
            fmt::format("Failed to cancel order: TWS error {}: {}", ended->error->code,
                        ended->error->message)));
    }
    // Confirmed, silent until the time-out, or cut off by the connection's end: the cancel
    // went out and its answers are over.
    return fmt::format("Order {} cancelled", order_id);
}

Result<std::string> IbkrBroker::close_position(std::string_view /*position_code*/,
                                               std::string_view symbol) const {
    return fail(
        CoreError::configuration(fmt::format("Use close_symbol_position for {} instead", symbol)));
}

Result<std::vector<SymbolMatch>> IbkrBroker::search_symbol(std::string_view text) const {
    const auto client = state_->client();
    if (!client) {
        return fail(client.error());
    }
    const auto found = (*client)->matching_symbols(text);
    if (!found) {
        return fail(failure("Symbol search failed", found.error()));
    }
    std::vector<SymbolMatch> matches;
    matches.reserve(found->size());
    for (const auto& description : *found) {
        matches.push_back(to_symbol_match(description));
    }
    return matches;
}

Result<Instrument> IbkrBroker::get_instrument_info(std::string_view symbol) const {
    const auto client = state_->client();
    if (!client) {
        return fail(client.error());
    }
    const auto details = (*client)->contract_details(tws::stock_contract(std::string(symbol)));
    if (!details) {
        return fail(failure("Contract details failed", details.error()));
    }
    // An empty answer counts as success for the client, so it becomes an error here; front() below
    // needs at least one entry. When several contracts match, the first one is used.
    if (details->empty()) {
        return fail(CoreError::configuration(fmt::format("No contract found for {}", symbol)));
    }
    return to_instrument(details->front());
}

Result<void> IbkrBroker::switch_account(std::string_view account_id) const {
    state_->set_account(account_id);
    return {};
}

// The wish is posted before the nudge, so it is already there when the nudged side looks. Without
// a client the wish is still posted and the call still succeeds. An empty symbol list returns
// early, so a subscribe call with nothing to remove posts only its additions.
Result<void> IbkrBroker::post(MarketWish wish) const {
    if (!settings_.market_data || wish.symbols.empty()) {
        return {};
    }
    state_->market_wishes().post(std::move(wish));
    if (const auto client = state_->client()) {
        (*client)->nudge_market_data();
    }
    return {};
}

Result<void> IbkrBroker::subscribe_quotes(const std::vector<std::string>& symbols) const {
    return post({MarketWish::Kind::Quotes, symbols});
}

// Removals are posted ahead of additions; taken in that order, they free places before new books
// are opened, and a symbol in both lists ends up subscribed. post returns success on each of its
// paths, so dropping the first result loses nothing.
Result<void> IbkrBroker::subscribe_depth(const std::vector<std::string>& symbols_to_add,
                                         const std::vector<std::string>& symbols_to_remove) const {
    (void)post({MarketWish::Kind::RemoveDepth, symbols_to_remove});
    return post({MarketWish::Kind::AddDepth, symbols_to_add});
}

// Posts removals first, for the same reasons as subscribe_depth.
Result<void> IbkrBroker::subscribe_time_and_sale(
    const std::vector<std::string>& symbols_to_add,
    const std::vector<std::string>& symbols_to_remove) const {
    (void)post({MarketWish::Kind::RemoveTrades, symbols_to_remove});
    return post({MarketWish::Kind::AddTrades, symbols_to_add});
}

Result<std::vector<Position>> IbkrBroker::fetch_positions() const {
    const auto client = state_->client();
    if (!client) {
        return fail(client.error());
    }
    // The account is read at call time, so the result follows the latest switch_account.
    return ibkr::fetch_positions(**client, state_->account(), log_);
}

Result<std::vector<Order>> IbkrBroker::fetch_open_orders() const {
    const auto client = state_->client();
    if (!client) {
        return fail(client.error());
    }
    return ibkr::fetch_open_orders(**client, log_);
}

// Reports success without sending a request, so a caller must not wait for orders because of this
// call.
Result<void> IbkrBroker::request_order_history(std::int64_t /*from*/, std::int64_t /*to*/) const {
    return {};
}

Result<void> IbkrBroker::issue_short_locate(std::string_view /*symbol*/,
                                            std::int64_t /*quantity*/) const {
    return fail(CoreError::http("Short locate not supported"));
}

Result<void> IbkrBroker::accept_short_locate(std::string_view /*short_locate_order_id*/) const {
    return fail(CoreError::http("Short locate not supported"));
}

Result<void> IbkrBroker::decline_short_locate(std::string_view /*locate_id*/) const {
    return fail(CoreError::http("Short locate not supported"));
}

void IbkrBroker::disconnect() const {
    log_("[ibkr] disconnect: setting shutdown flag");
    state_->shutdown().set();
    // Once taken, the client is no longer in the state, so a second call ends at the check below
    // and the destructor has nothing left to close.
    auto client = state_->take_client();
    if (!client) {
        log_("[ibkr] disconnect: client already gone");
        return;
    }
    log_("[ibkr] disconnect: client dropped, subscriptions will unblock");
    // A stream thread may hold a clone for a moment; closing now ends its request and both
    // subscriptions at once instead of when that clone goes.
    client->close();
}

}  // namespace velquor::ibkr

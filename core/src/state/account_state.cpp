/*
 * Folds broker events into the account's current picture, with `apply` sending each event to the
 * `on` overload for its type. Positions and orders that arrive while no account is current are
 * held by account id and installed once an accounts list names one. Lists of the current account
 * also feed the ledger, while those of another account are dropped. Quotes, books, tapes and price
 * histories are kept by symbol and survive a change of account. An account change has to reach the
 * ledger before the new account's lists do, because it makes the ledger forget what it had.
 */
#include "state/account_state.hpp"

#include <algorithm>
#include <tuple>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "diag/debug_log.hpp"
#include "model/debug_format.hpp"

namespace velquor {
namespace {

// With debugging off the sink is empty; otherwise each trace line goes to stderr.
AccountState::TraceSink default_trace_sink() {
    if (!debug_enabled()) {
        return {};
    }
    return [](std::string_view line) { stderr_line(line); };
}

// Returns a copy, so the result stays valid when the map changes; a missing key gives nothing.
template <class Map>
std::optional<typename Map::mapped_type> find_copy(const Map& map, const std::string& key) {
    const auto it = map.find(key);
    if (it == map.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Written here rather than through the optional overload of append_debug, which renders an
// optional map of JSON values as a JSON object instead of as a map.
template <class T>
void copy_if_present(std::optional<T>& target, const std::optional<T>& source) {
    // An absent field means "not in this update", so the earlier value stays: an update with only
    // a bid leaves the ask as it was.
    if (source) {
        target = source;
    }
}

}  // namespace

AccountState::AccountState() : AccountState(default_trace_sink()) {}

// The clock is a replaceable function, so `set_clock` can put the time under the caller's control.
AccountState::AccountState(TraceSink sink)
    : trace_(std::move(sink)), clock_([] { return std::chrono::system_clock::now(); }) {}

void AccountState::set_trace_sink(TraceSink sink) { trace_ = std::move(sink); }

void AccountState::set_clock(Clock clock) { clock_ = std::move(clock); }

void AccountState::set_tape_capacity(std::size_t capacity) {
    // Remembered for tapes created later; the loop brings the existing ones to the same capacity.
    tape_capacity_ = capacity;
    for (auto& [symbol, tape] : tapes) {
        tape.set_capacity(capacity);
    }
}

void AccountState::set_chart_horizon(std::chrono::milliseconds horizon) {
    // As with the tapes, both the histories to come and those already there get the new horizon.
    chart_horizon_ = horizon;
    for (auto& [symbol, history] : price_histories) {
        history.set_horizon(horizon);
    }
}

PriceWindow AccountState::price_window(const std::string& symbol,
                                       std::chrono::milliseconds span) const {
    // Looks up without inserting, so asking about an unknown symbol gives an empty window and
    // leaves no history behind.
    const auto found = price_histories.find(symbol);
    if (found == price_histories.end()) {
        return {};
    }
    // The window starts `span` before now: at 1,700,000,000,000 ms with a span of 60,000 ms it
    // starts at 1,699,999,940,000.
    return found->second.since(now_ms() - span.count());
}

std::int64_t AccountState::now_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_().time_since_epoch())
        .count();
}

PriceHistory& AccountState::price_history(const std::string& symbol) {
    // The horizon is used only when the history is created here; an existing one is returned as it
    // is.
    return price_histories.try_emplace(symbol, chart_horizon_).first->second;
}

void AccountState::apply(const BrokerEvent& event) {
    // The event stays the caller's, so handlers taking their event by value work on a copy.
    // `std::visit` needs a fitting `on` for every alternative, so an event type without one does
    // not compile.
    std::visit([this](const auto& alternative) { on(alternative); }, event);
}

void AccountState::apply(BrokerEvent&& event) {
    // Moves the alternative into its handler, which spares copying long lists of orders or
    // positions.
    std::visit([this](auto&& alternative) { on(std::move(alternative)); }, std::move(event));
}

std::optional<std::string> AccountState::current_account_id() const {
    if (!current) {
        return std::nullopt;
    }
    return current->id;
}

bool AccountState::has_user_stock_route() const {
    if (!current) {
        return false;
    }
    // For account "A1" the key is "DEFAULT_ORDER_ROUTE_A1 STOCK". Only its presence counts; the
    // value is not read.
    return user_settings.contains(fmt::format("DEFAULT_ORDER_ROUTE_{} {}", current->id, "STOCK"));
}

bool AccountState::operator==(const AccountState& other) const {
    const auto data = [](const AccountState& s) {
        // Ties references, so nothing is copied. The sink, the clock, the tape capacity and the
        // chart horizon are left out: two states with equal data are equal however they are set
        // up. A new data member has to be added here by hand.
        return std::tie(s.metrics, s.accounts, s.positions, s.orders, s.instruments, s.status,
                        s.destinations, s.requests, s.current, s.quotes, s.metrics_cache,
                        s.default_routes, s.user_settings, s.held_positions, s.held_orders,
                        s.connected, s.books, s.tapes, s.price_histories, s.ledger);
    };
    return data(*this) == data(other);
}

bool AccountState::is_current(std::string_view account_id) const {
    return current && current->id == account_id;
}

void AccountState::on(event::Accounts event) {
    // Taken before `current` is replaced below; the comparison of the two ids decides whether the
    // lists survive.
    const std::optional<std::string> old_id = current_account_id();
    std::optional<std::string> new_id;
    if (event.current) {
        new_id = event.current->id;
    }
    trace([&] {
        return fmt::format("[state] ACCOUNTS: old_current={} new_current={} available={}",
                           debug_string(old_id), debug_string(new_id), event.accounts.size());
    });
    // A repeated list with the same current account keeps the metrics, positions and orders. On a
    // change the old lists go, and the metrics come from the cache or are absent.
    if (new_id != old_id) {
        metrics = new_id ? find_copy(metrics_cache, *new_id) : std::nullopt;
        positions.clear();
        orders.clear();
        trace([&] {
            return fmt::format("[state] Account changed \u2014 metrics_cached={}",
                               metrics.has_value());
        });
    }
    current = std::move(event.current);
    accounts = std::move(event.accounts);
    // Must precede `install_held_lists`: the ledger forgets everything on a change, and would lose
    // the held lists if they were fed to it first.
    ledger.on_account(current_account_id());
    if (current) {
        install_held_lists();
    }
}

// Needs `current` to be set. Extracting takes each list out of its buffer, so it is installed once
// and cannot later overwrite newer data.
void AccountState::install_held_lists() {
    const std::string& id = current->id;
    if (auto held = held_positions.extract(id)) {
        // Done before the list is handed on, so that `positions` and the ledger see the same
        // symbols.
        fill_position_symbols(held.mapped());
        trace([&] {
            return fmt::format("[state] Applying {} buffered positions for account {}",
                               held.mapped().size(), id);
        });
        positions = std::move(held.mapped());
        ledger.on_positions(positions);
    }
    if (auto held = held_orders.extract(id)) {
        trace([&] {
            return fmt::format("[state] Applying {} buffered orders for account {}",
                               held.mapped().size(), id);
        });
        orders = std::move(held.mapped());
        ledger.on_orders(orders);
    }
}

void AccountState::fill_position_symbols(std::vector<Position>& list) const {
    for (Position& position : list) {
        // Only a position without a symbol but with an instrument id can be completed. If no known
        // instrument has that id, the symbol stays absent.
        if (position.symbol || !position.position_key || !position.position_key->instrument_id) {
            continue;
        }
        const std::string& instrument_id = *position.position_key->instrument_id;
        const auto found = std::ranges::find_if(
            instruments, [&](const Instrument& i) { return i.id == instrument_id; });
        if (found != instruments.end()) {
            position.symbol = found->symbol;
        }
    }
}

void AccountState::on(const event::AccountSwitched& event) {
    const std::string& id = event.account_id;
    const std::optional<std::string> old_id = current_account_id();
    trace([&] {
        return fmt::format("[state] ACCOUNT_SWITCHED: old={} new={}", debug_string(old_id), id);
    });
    const auto found =
        std::ranges::find_if(accounts, [&](const AccountInfo& a) { return a.id == id; });
    if (found == accounts.end()) {
        trace([&] {
            return fmt::format("[state] ACCOUNT_SWITCHED: account {} not found in accounts list",
                               id);
        });
        // An account missing from the list changes nothing: the current account, its lists and the
        // ledger stay as they were.
        return;
    }
    const bool same = old_id == id;
    current = *found;
    ledger.on_account(id);
    // Shows the last figures cached for the account, or none. The ledger is not told of them, so
    // `metrics_fresh` stays false after a real switch until new figures arrive.
    metrics = find_copy(metrics_cache, id);
    // A switch to the account already current keeps its lists; the ledger likewise ignores an
    // unchanged id.
    if (!same) {
        positions.clear();
        orders.clear();
    }
    trace([&] {
        return fmt::format("[state] Switched to account {}, same={}, metrics_cached={}", id, same,
                           metrics.has_value());
    });
}

void AccountState::on(event::AccountMetrics event) {
    const bool matches = is_current(event.account_id);
    trace([&] {
        return fmt::format("[state] ACCOUNT_METRICS accountId={} current={} matches={}",
                           event.account_id, debug_string(current_account_id()), matches);
    });
    if (!event.account_id.empty()) {
        // Cached for whichever account is named, so a later switch has figures to show at once.
        // This copy must be made before the metrics are moved out below.
        metrics_cache.insert_or_assign(event.account_id, event.metrics);
    }
    if (!matches) {
        return;
    }
    trace([&] {
        const AccountMetrics& m = event.metrics;
        return fmt::format("[state] Metrics values: equity={} bp={} openPl={} dayRpl={}",
                           debug_string(m.equity), debug_string(m.stock_buying_power),
                           debug_string(m.open_pl), debug_string(m.day_closed_pl));
    });
    metrics = std::move(event.metrics);
    ledger.on_metrics();
}

void AccountState::on(event::Orders event) {
    // Three cases: with no current account the list is held, a later one replacing an earlier one
    // for the same id; the current account's list is applied; another account's is dropped.
    if (!current && !event.account_id.empty()) {
        held_orders.insert_or_assign(std::move(event.account_id), std::move(event.orders));
    } else if (is_current(event.account_id)) {
        // The ledger reads the list before it is moved away. It merges by order key, while
        // `orders` is replaced whole.
        ledger.on_orders(event.orders);
        orders = std::move(event.orders);
    }
}

void AccountState::on(event::Positions event) {
    if (!current && !event.account_id.empty()) {
        held_positions.insert_or_assign(std::move(event.account_id), std::move(event.positions));
    } else if (is_current(event.account_id)) {
        // The symbols are filled in first, then the ledger reads the list, and only then is it
        // moved into `positions`.
        fill_position_symbols(event.positions);
        ledger.on_positions(event.positions);
        positions = std::move(event.positions);
    }
}

void AccountState::on(const event::PositionsUnknown& event) {
    trace([&] {
        return fmt::format("[state] POSITIONS_UNKNOWN accountId={} reason={}", event.account_id,
                           event.reason);
    });
    // A failure for another account says nothing about the current one, so it is only traced.
    if (is_current(event.account_id)) {
        ledger.on_positions_unknown(event.reason);
    }
}

void AccountState::on(event::Instruments event) {
    for (Instrument& instrument : event.instruments) {
        trace([&] {
            return fmt::format("[state] INSTRUMENT sym={} additionalFields={}",
                               debug_string(instrument.symbol),
                               debug_string(instrument.additional_fields));
        });
        merge_instrument(std::move(instrument));
    }
}

// An instrument with a known symbol is replaced whole, not merged field by field; a new symbol
// goes to the end.
void AccountState::merge_instrument(Instrument instrument) {
    const auto same_symbol = std::ranges::find_if(
        instruments, [&](const Instrument& i) { return i.symbol == instrument.symbol; });
    if (same_symbol != instruments.end()) {
        *same_symbol = std::move(instrument);
    } else {
        instruments.push_back(std::move(instrument));
    }
}

void AccountState::on(const event::PriceUpdate& event) {
    const PriceQuote& quote = event.quote;
    trace([&] {
        return fmt::format("[state] PRICE_UPDATE symbol={} bid={} ask={} last={}", quote.symbol,
                           debug_string(quote.bid), debug_string(quote.ask),
                           debug_string(quote.last));
    });
    auto [entry, inserted] = quotes.try_emplace(quote.symbol);
    PriceQuote& stored = entry->second;
    // The symbol is set once, at creation; the fields below are merged into whatever earlier
    // updates left.
    if (inserted) {
        stored.symbol = quote.symbol;
    }
    copy_if_present(stored.bid, quote.bid);
    copy_if_present(stored.ask, quote.ask);
    copy_if_present(stored.last, quote.last);
    copy_if_present(stored.timestamp, quote.timestamp);
    copy_if_present(stored.volume, quote.volume);
    copy_if_present(stored.delayed, quote.delayed);
    // The price comes from the merged quote, so an update carrying one side can still give a
    // point. The time comes from this update, or from the clock if it has none, never from the
    // stored timestamp, which may be older.
    if (const auto price = quote_chart_price(stored)) {
        price_history(quote.symbol).add_quote(quote.timestamp.value_or(now_ms()), *price);
    }
}

void AccountState::on(event::Depth event) {
    trace([&] {
        return fmt::format("[state] DEPTH symbol={} bids={} asks={}", event.symbol,
                           event.bids.size(), event.asks.size());
    });
    // The key is copied out first because the event that holds it is moved into the map. Each
    // depth event replaces the symbol's whole book.
    std::string symbol = event.symbol;
    books.insert_or_assign(std::move(symbol), std::move(event));
}

void AccountState::on(event::TimeAndSale event) {
    // Uses `find`, so a print for a symbol without a quote does not create one; its side is then
    // judged against an empty quote.
    const auto quote = quotes.find(event.symbol);
    const PrintSide side =
        print_side(event.price, quote != quotes.end() ? quote->second : PriceQuote{});
    trace([&] {
        return fmt::format("[state] TIME_AND_SALE symbol={} price={} size={} side={}",
                           event.symbol, debug_string(event.price), debug_string(event.size),
                           print_side_name(side));
    });
    // A print without a price still goes on the tape but adds nothing to the price history. This
    // must run before the event is moved into the tape.
    if (event.price) {
        price_history(event.symbol).add_print(event.time.value_or(now_ms()), *event.price);
    }
    // The capacity matters only for a tape created here; `set_tape_capacity` adjusts the existing
    // ones.
    Tape& tape = tapes.try_emplace(event.symbol, tape_capacity_).first->second;
    tape.push_back(TapePrint{std::move(event), side});
}

void AccountState::on(event::ShortLocateDestinations event) {
    trace([&] {
        return fmt::format("[state] SHORT_LOCATE_DESTINATIONS: {}",
                           debug_string(event.destinations));
    });
    destinations = std::move(event.destinations);
}

void AccountState::on(event::ShortLocateUpdate event) {
    ShortLocateRequest& request = event.request;
    trace([&] {
        return fmt::format("[state] SHORT_LOCATE_UPDATE: id={} symbol={} status={}", request.id,
                           request.symbol, status_name(request.status));
    });
    // Requests are matched by id and replaced whole, so the newest update decides the status and
    // the quote together; an unknown id is appended.
    const auto same_id = std::ranges::find_if(
        requests, [&](const ShortLocateRequest& r) { return r.id == request.id; });
    if (same_id != requests.end()) {
        *same_id = std::move(request);
    } else {
        requests.push_back(std::move(request));
    }
}

void AccountState::on(const event::OrderRejection& event) {
    const OrderRejection& rejection = event.rejection;
    const std::string& code = rejection.order_code;
    const std::string& symbol = rejection.symbol;
    trace([&] {
        return fmt::format("[state] ORDER_REJECTION: code={} symbol={} reason={}", code, symbol,
                           rejection.reason);
    });
    for (Order& order : orders) {
        // The check for an empty code matters: without it a rejection lacking a code would match
        // orders whose own code is empty.
        const bool code_matches =
            !code.empty() && (order.order_id == code || order.order_code == code);
        // A symbol alone is a weak match, so it counts only for orders already shown as REJECTED;
        // a working order in the same symbol gets no reason. The loop does not stop at the first
        // hit, so several orders can receive it.
        const bool rejected_symbol = !symbol.empty() && order.instrument == symbol &&
                                     order.status == std::string_view("REJECTED");
        if (code_matches || rejected_symbol) {
            order.reject_reason = rejection.reason;
        }
    }
}

void AccountState::on(event::DefaultRoutes event) {
    trace([&] {
        return fmt::format("[state] DEFAULT_ROUTES: {}", debug_string(event.routes));
    });
    default_routes = std::move(event.routes);
}

void AccountState::on(event::UserSettings event) {
    trace([&] {
        return fmt::format("[state] USER_SETTINGS: {} keys", event.settings.size());
    });
    // Replaces the settings whole: a route key missing from the newest event no longer counts in
    // `has_user_stock_route`.
    user_settings = std::move(event.settings);
}

}  // namespace velquor

// The market-data requests of one connection: market data type, top of book, depth and
// tick-by-tick. What may be seen depends on the simulator's entitlement, as TWS decides by the
// account's subscriptions.

#include <algorithm>

#include "tws/messages.hpp"
#include "tws/server_state.hpp"
#include "tws/tick_stream.hpp"

namespace velquor::sim {

namespace {

// Upper bound for the rows of a depth request: asking for 50 gives 20.
constexpr int kMaxDepthRows = 20;

constexpr const char* kNoSecurity = "No security definition has been found for the request";
constexpr const char* kNotSubscribed =
    "Requested market data is not subscribed.Delayed market data is available.Error&BEST/STK/"
    "Top&BEST/STK/Top";
constexpr const char* kDisplayingDelayed =
    "Requested market data is not subscribed. Displaying delayed market data.";
constexpr const char* kDelayedNotEnabled =
    "Requested market data is not subscribed. Delayed market data is not enabled.";
constexpr const char* kNoDepth =
    "Deep market data is not supported for this combination of security type/exchange";

// The contract fields every market-data request carries, from conId to tradingClass.
struct ContractFields {
    int con_id = 0;
    std::string symbol;
    std::string sec_type;
    std::string exchange;
};

// Consumes exactly twelve fields, including the eight it discards. Reading is positional, so
// dropping or adding a skip here would shift every field that the three request handlers read
// afterwards.
ContractFields read_contract(InMessage& in) {
    ContractFields c;
    c.con_id = static_cast<int>(in.i_or(0));
    c.symbol = in.s();
    c.sec_type = in.s();
    in.skip(4);  // lastTradeDateOrContractMonth, strike, right, multiplier
    c.exchange = in.s();
    in.skip(4);  // primaryExch, currency, localSymbol, tradingClass
    return c;
}

// A nonzero conId decides alone, and the symbol is then not compared with it. An empty security
// type passes as a stock, while any type other than STK gives null without a lookup. The callers
// hold sim_.mutex while they look up and use the listing.
const Listing* find_listing(World& world, const ContractFields& c) {
    if (!c.sec_type.empty() && c.sec_type != "STK") {
        return nullptr;
    }
    return c.con_id != 0 ? world.find_con_id(c.con_id) : world.find_symbol(c.symbol);
}

}  // namespace

// Call this after the last field has been read: a bad field is known only once its read has
// failed, and the position passed to check_count must cover the whole message. An unreadable field
// is reported as error 320 and skips the count check. On false the handler must stop, because the
// values it read may be mere fallbacks.
bool Session::read_cleanly(int message_id, std::string_view name, int request_id,
                           const InMessage& in) {
    if (in.bad_field()) {
        error(request_id, 320,
              "Error reading request: " + std::string(name) + " " + *in.bad_field());
        return false;
    }
    return check_count(message_id, request_id, in, in.position());
}

// A value outside 1 to 4 is dropped without a reply and the earlier type stays in force. The
// message has no request id, so errors go out under -1. The stored type affects later requests
// only; quotes already running are not touched.
void Session::on_market_data_type(InMessage& in) {
    in.skip();  // version field
    const auto type = in.i_or(0);
    if (read_cleanly(59, "reqMarketDataType", -1, in) && type >= 1 && type <= 4) {
        market_data_type_ = static_cast<int>(type);
    }
}

// Reads the whole message before acting on it. The checks then run in a fixed order: duplicate id,
// unknown contract, entitlement. That order decides which error a client sees when several apply,
// so a reused id with an unknown symbol gets 102, not 200.
void Session::on_market_data(InMessage& in) {
    in.skip();  // version field
    const int request_id = static_cast<int>(in.i_or(0));
    const auto contract = read_contract(in);
    if (contract.sec_type == "BAG") {
        // Four fields per leg, so a count of 2 skips 8. The floor of zero matters because a
        // negative count converted to size_t would become an enormous skip.
        in.skip(4 * static_cast<std::size_t>(std::max(0LL, in.i_or(0))));  // combo legs
    }
    // The flag is always on the wire, but the three fields follow only when it is nonzero.
    if (in.i_or(0) != 0) {
        in.skip(3);  // delta-neutral contract
    }
    in.skip();  // generic ticks: the default ticks come whatever it lists
    const bool snapshot = in.i_or(0) != 0;
    in.skip(2);  // regulatorySnapshot, mktDataOptions
    if (!read_cleanly(1, "reqMktData", request_id, in)) {
        return;
    }
    // Held until the handler returns, so the check for a used id and the registration in
    // start_quotes form one step.
    std::lock_guard lock(sim_.mutex);
    if (sim_.feed.in_use(this, request_id)) {
        return error(request_id, 102, "Duplicate ticker ID.");
    }
    const auto* listing = find_listing(sim_.world, contract);
    if (!listing) {
        return error(request_id, 200, kNoSecurity);
    }
    switch (sim_.market_data.load()) {
        case MarketDataEntitlement::Live:
            // The type the client chose is not consulted here: after asking for type 3 it still
            // gets live quotes, announced as type 1.
            return start_quotes(request_id, *listing, false, snapshot);
        case MarketDataEntitlement::DelayedOnly:
            // Live and frozen data need the subscription this account lacks.
            if (market_data_type_ < 3) {
                return error(request_id, 354, kNotSubscribed);
            }
            // Types 3 and 4 both arrive here, and start_quotes announces 3 for either.
            return start_quotes(request_id, *listing, true, snapshot);
        case MarketDataEntitlement::None:
            return error(request_id, 10168, kDelayedNotEnabled);
    }
}

// Must be called with sim_.mutex held, since it may add to the feed. The replies are gathered in
// one string and sent together, with the data type announced ahead of the first quotes.
void Session::start_quotes(int request_id, const Listing& listing, bool delayed,
                           bool snapshot) {
    std::string out;
    if (delayed) {
        out += market_data_type(request_id, 3);
        // Appended to the buffer rather than sent through error(), which keeps it between the type
        // message and the quotes. It is a notice: the request carries on.
        out += error_message(request_id, 10167, kDisplayingDelayed);
    } else {
        out += tick_req_params(request_id, listing.min_tick, "a6", 3);
        out += market_data_type(request_id, 1);
    }
    out += quote_burst(request_id, listing.quote, delayed);
    // A snapshot ends with its end marker and is not added to the feed, so it leaves no
    // subscription to cancel.
    if (snapshot) {
        out += tick_snapshot_end(request_id);
    } else {
        sim_.feed.add_quotes(this, request_id, listing.con_id, delayed);
    }
    send(out);
}

void Session::on_cancel_market_data(InMessage& in) {
    in.skip();  // version field: 1 or 2 depending on the client
    const int request_id = static_cast<int>(in.i_or(0));
    if (!read_cleanly(2, "cancelMktData", request_id, in)) {
        return;
    }
    std::lock_guard lock(sim_.mutex);
    if (!sim_.feed.remove_quotes(this, request_id)) {
        error(request_id, 300, "Can't find EId with ticker Id:" + std::to_string(request_id));
    }
}

// Follows the same order of checks as on_market_data, but the chosen market data type plays no
// part: without the Live entitlement depth is refused, even for a client that asked for delayed
// data.
void Session::on_market_depth(InMessage& in) {
    in.skip();  // version field
    const int request_id = static_cast<int>(in.i_or(0));
    const auto contract = read_contract(in);
    const auto rows = in.i_or(0);
    const bool smart = in.i_or(0) != 0;
    in.skip();  // mktDepthOptions
    if (!read_cleanly(10, "reqMktDepth", request_id, in)) {
        return;
    }
    std::lock_guard lock(sim_.mutex);
    if (sim_.feed.in_use(this, request_id)) {
        return error(request_id, 102, "Duplicate ticker ID.");
    }
    const auto* listing = find_listing(sim_.world, contract);
    if (!listing) {
        return error(request_id, 200, kNoSecurity);
    }
    // Depth needs the live subscription, and without SMART aggregation one venue.
    if (!sim_.depth_available || sim_.market_data != MarketDataEntitlement::Live ||
        (!smart && contract.exchange == "SMART")) {
        // One error covers three causes: depth switched off, no live entitlement, or exchange
        // SMART without the smart flag. A named exchange without the flag passes.
        return error(request_id, 10092, kNoDepth);
    }
    // Clamped while still a long long, so a huge count becomes 20 instead of being cut down by the
    // narrowing to int; a negative count becomes 0.
    sim_.feed.add_depth(this, request_id, *listing,
                        static_cast<int>(std::clamp<long long>(rows, 0, kMaxDepthRows)), smart);
}

void Session::on_cancel_market_depth(InMessage& in) {
    in.skip();  // version field
    const int request_id = static_cast<int>(in.i_or(0));
    const bool smart = in.i_or(0) != 0;
    if (!read_cleanly(11, "cancelMktDepth", request_id, in)) {
        return;
    }
    std::lock_guard lock(sim_.mutex);
    // A flag other than the request's finds nothing, as in TWS.
    if (!sim_.feed.remove_depth(this, request_id, smart)) {
        error(request_id, 310,
              "Can't find the subscribed market depth with tickerId:" +
                  std::to_string(request_id));
    }
}

// This message has no version field, so the request id comes first. A skip added to match the
// quote and depth handlers would misread everything after it.
void Session::on_tick_by_tick(InMessage& in) {
    const int request_id = static_cast<int>(in.i_or(0));
    const auto contract = read_contract(in);
    const std::string type = in.s();
    in.skip();  // numberOfTicks: nothing historical is sent first
    const bool ignore_size = in.i_or(0) != 0;
    if (!read_cleanly(97, "reqTickByTickData", request_id, in)) {
        return;
    }
    // Depends on the message text alone, so it runs before the lock; an unsupported type is
    // therefore reported even when the id is also a duplicate.
    const auto kind = tick_by_tick_kind(type);
    if (!kind) {
        return error(request_id, 321,
                     validation_error("sim", "Unsupported tick-by-tick type " + type));
    }
    std::lock_guard lock(sim_.mutex);
    if (sim_.feed.in_use(this, request_id)) {
        return error(request_id, 102, "Duplicate ticker ID.");
    }
    const auto* listing = find_listing(sim_.world, contract);
    if (!listing) {
        return error(request_id, 200, kNoSecurity);
    }
    // Tick-by-tick has no delayed form: it is refused as a live-only request would be.
    switch (sim_.market_data.load()) {
        case MarketDataEntitlement::Live:
            return sim_.feed.add_tick_by_tick(this, request_id, listing->con_id, *kind,
                                              ignore_size);
        case MarketDataEntitlement::DelayedOnly:
            return error(request_id, 354, kNotSubscribed);
        case MarketDataEntitlement::None:
            return error(request_id, 10168, kDelayedNotEnabled);
    }
}

// Whatever the removal finds, nothing is sent back, unlike the quote and depth cancels, which
// report an id they can't find.
void Session::on_cancel_tick_by_tick(InMessage& in) {
    const int request_id = static_cast<int>(in.i_or(0));
    if (read_cleanly(98, "cancelTickByTickData", request_id, in)) {
        std::lock_guard lock(sim_.mutex);
        sim_.feed.remove_tick_by_tick(this, request_id);
    }
}

}  // namespace velquor::sim

/*
 * Serves one client connection of a simulated TWS on the session's own thread. run takes the steps
 * in order: handshake agrees a version, start_api claims the client id, and serve loops over
 * reading, answering and sending what has come due. handle counts each known request and answer
 * passes it to its method. Orders, holdings and quotes are shared between connections and used
 * under sim_.mutex, while P&L subscriptions, held reports and summary slots belong to the session
 * thread. A placed order goes through accept_order to fill, which also moves the market.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tws/messages.hpp"
#include "tws/order_matching.hpp"
#include "tws/server_state.hpp"

namespace velquor::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The lowest version handshake agrees to, so on_place_order has to tell only 176 from 177 and
// later.
constexpr int kMinVersion = 176;

struct VersionRange {
    int min = 0;
    int max = 0;
};

// The whole text must be a number that fits an int: "17x" and an empty text both give nullopt.
std::optional<int> to_int(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "v176..178", "v178", "v100..193 +PACEAPI"; a second "v" before the maximum is tolerated.
std::optional<VersionRange> parse_version_text(std::string_view text) {
    // Drops options after the first space, such as "+PACEAPI"; with no space find gives npos and
    // the whole text stays.
    text = text.substr(0, text.find(' '));
    if (!text.starts_with('v')) {
        return std::nullopt;
    }
    text.remove_prefix(1);
    const auto dots = text.find("..");
    // Without dots this takes everything after the "v", so "v178" becomes the range 178 to 178.
    auto low = to_int(text.substr(0, dots));
    if (!low) {
        return std::nullopt;
    }
    if (dots == std::string_view::npos) {
        return VersionRange{*low, *low};
    }
    auto high_text = text.substr(dots + 2);
    if (high_text.starts_with('v')) {
        high_text.remove_prefix(1);
    }
    auto high = to_int(high_text);
    // A range that runs backwards, such as "v178..176", is refused.
    if (!high || *high < *low) {
        return std::nullopt;
    }
    return VersionRange{*low, *high};
}

// A number without a kind gets error 320 from handle, and the connection stays open.
std::optional<RequestKind> kind_of(int message_id) {
    switch (message_id) {
        case 3: return RequestKind::PlaceOrder;
        case 4: return RequestKind::CancelOrder;
        case 5: return RequestKind::OpenOrders;
        case 8: return RequestKind::Ids;
        case 9: return RequestKind::ContractDetails;
        case 15: return RequestKind::AutoOpenOrders;
        case 16: return RequestKind::AllOpenOrders;
        case 17: return RequestKind::ManagedAccounts;
        case 61: return RequestKind::Positions;
        case 62: return RequestKind::AccountSummary;
        case 63: return RequestKind::CancelAccountSummary;
        case 64: return RequestKind::CancelPositions;
        case 71: return RequestKind::StartApi;
        case 81: return RequestKind::MatchingSymbols;
        case 92: return RequestKind::Pnl;
        case 93: return RequestKind::CancelPnl;
        case 49: return RequestKind::CurrentTime;
        case 59: return RequestKind::MarketDataType;
        case 1: return RequestKind::MarketData;
        case 2: return RequestKind::CancelMarketData;
        case 10: return RequestKind::MarketDepth;
        case 11: return RequestKind::CancelMarketDepth;
        case 97: return RequestKind::TickByTick;
        case 98: return RequestKind::CancelTickByTick;
        default: return std::nullopt;
    }
}

// Compares with a tolerance because 100.01 / 0.01 need not come out as exactly 10001. A price of
// 100.005 lies about half a tick off and fails.
bool on_tick_grid(double price, double tick) {
    const double steps = price / tick;
    return std::abs(steps - std::round(steps)) < 1e-6;
}

}  // namespace

// Apart from the reset in handshake, the descriptor is closed only here, when the last owner lets
// go, so a thread still holding the session can't write to a number the system has reused. After
// that reset fd_ is -1 and there is nothing left to close.
Session::~Session() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void Session::start() {
    // The thread holds a shared_ptr to its own session, so the object outlives run even if the
    // simulator's list drops it. The session must already be owned by a shared_ptr when start is
    // called.
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
}

void Session::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Wakes the session thread out of poll or recv, which then see the connection end; the descriptor
// itself stays open.
void Session::shut() {
    // Keeps the reset in handshake from closing fd_ between the test and the shutdown.
    std::lock_guard lock(fd_mutex_);
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

void Session::send(const std::string& bytes) {
    // Held until all bytes are out, so messages from two threads can't mix when the socket takes
    // one in parts. Callers may already hold sim_.mutex, so this method must not take it.
    std::lock_guard lock(write_mutex_);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
        // SIGPIPE, which would end the process.
        const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The caller is not told of the failure; shutting the socket makes the session thread's
        // next read fail, and that ends the session.
        if (n <= 0) {
            ::shutdown(fd_, SHUT_RDWR);
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void Session::error(int id, int code, const std::string& text, const std::string& json) {
    send(error_message(id, code, text, json));
}

void Session::run() {
    if (sim_.close_on_accept) {
        ::shutdown(fd_, SHUT_RDWR);
    } else if (handshake() && start_api()) {
        serve();
    }
    {
        std::lock_guard lock(sim_.mutex);
        // Only a session that claimed its id may free it. One refused with error 326 carries the
        // id of another live session, and erasing it would unregister that one.
        if (registered_) {
            sim_.client_ids.erase(client_id_);
        }
        sim_.feed.drop(this);
    }
    shut();
    // Set last, after the shared state no longer refers to this session; fill skips finished
    // sessions when it sends positions.
    finished_ = true;
}

// Waits for bytes and hands them to cutter_; false means the connection ended or failed. One read
// can bring part of a message or several, so callers ask the cutter again afterwards.
bool Session::read_more() {
    char buffer[16384];
    for (;;) {
        const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        cutter_.feed({buffer, static_cast<std::size_t>(n)});
        return true;
    }
}

bool Session::handshake() {
    std::optional<std::string> prefix;
    while (!(prefix = cutter_.take(4))) {
        if (!read_more()) {
            return false;
        }
    }
    // The explicit length keeps the zero byte; built from the literal alone, the string would stop
    // after three characters.
    if (*prefix != std::string("API\0", 4)) {
        return false;
    }
    std::optional<std::string> text;
    while (!(text = cutter_.next_raw())) {
        // Testing broken() first ends the handshake at once instead of waiting for more bytes of a
        // stream that can't be cut.
        if (cutter_.broken() || !read_more()) {
            return false;
        }
    }
    if (sim_.reset_during_handshake) {
        // A zero linger turns the close into a reset.
        const linger abort{1, 0};
        // fd_ is closed and set to -1 under the lock, so that neither shut nor the destructor uses
        // the old number again.
        std::lock_guard lock(fd_mutex_);
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    const auto range = parse_version_text(*text);
    if (!range) {
        return false;
    }
    // The highest version both sides know: a client offering 176..178 gets 178 from a server at
    // 193 and 177 from a server at 177.
    version_ = std::min(range->max, sim_.options.server_version);
    // A client that needs at least 180 from a server at 178 ends up below its own minimum, and the
    // connection ends without a reply.
    if (version_ < std::max(range->min, kMinVersion)) {
        return false;
    }
    send(server_reply(version_));
    return true;
}

bool Session::start_api() {
    std::optional<std::vector<std::string>> fields;
    while (!(fields = cutter_.next())) {
        if (cutter_.broken() || !read_more()) {
            return false;
        }
    }
    InMessage in(std::move(*fields));
    // The first message after the handshake must be startApi; anything else ends the session
    // without an error message.
    if (in.s() != "71") {
        return false;
    }
    in.skip();
    client_id_ = static_cast<int>(in.i_or(0));
    int next_id = 0;
    {
        std::lock_guard lock(sim_.mutex);
        // This startApi doesn't pass through handle, so it has to be counted here.
        ++sim_.counts[RequestKind::StartApi];
        sim_.counted.notify_all();
        // The check and the claim share one lock, so two connections with the same id can't both
        // get through.
        if (sim_.client_ids.contains(client_id_)) {
            error(-1, 326,
                  "Unable to connect as the client id is already in use. Retry with a unique "
                  "client id.");
            return false;
        }
        sim_.client_ids[client_id_] = this;
        registered_ = true;
        next_id = sim_.world.next_id(client_id_);
        send(managed_accounts(sim_.world.accounts));
    }
    send(next_valid_id(next_id));
    error(-1, 2104, "Market data farm connection is OK:usfarm");
    error(-1, 2106, "HMDS data farm connection is OK:ushmds");
    error(-1, 2158, "Sec-def data farm connection is OK:secdefnj");
    return true;
}

void Session::serve() {
    for (;;) {
        // Messages already cut are handled before polling. start_api may have left some in the
        // cutter, and poll would not wake for bytes that have been read from the socket.
        while (auto fields = cutter_.next()) {
            if (!handle(std::move(*fields))) {
                return;
            }
        }
        if (cutter_.broken()) {
            return;
        }
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, next_wait_ms());
        // An interrupted poll is no failure: nothing is read, due work is sent and the loop polls
        // again.
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready > 0 && !read_more()) {
            return;
        }
        // Runs after every wake, not only after a timeout, since steadily arriving requests could
        // otherwise keep the due ticks and reports waiting.
        send_pnl_ticks();
        send_due_reports();
    }
}

int Session::next_wait_ms() const {
    auto due = Clock::time_point::max();
    for (const auto& [id, sub] : pnl_) {
        due = std::min(due, sub.due);
    }
    if (!held_reports_.empty()) {
        due = std::min(due, held_reports_.front().first);
    }
    if (due == Clock::time_point::max()) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    // Something overdue gives a negative rest, which poll would take as an endless wait, so it is
    // held at 0.
    return static_cast<int>(std::max<long long>(0, left.count()));
}

void Session::report_fill(std::string bytes) {
    // Read at each fill, so a changed delay applies to later reports and leaves those already
    // queued alone.
    const auto delay = std::chrono::milliseconds(sim_.fill_report_delay_ms.load());
    if (delay.count() <= 0) {
        return send(bytes);
    }
    held_reports_.emplace_back(Clock::now() + delay, std::move(bytes));
}

void Session::send_due_reports() {
    const auto now = Clock::now();
    // Stops at the first report that isn't due, so held reports leave in the order of their fills.
    while (!held_reports_.empty() && held_reports_.front().first <= now) {
        send(held_reports_.front().second);
        held_reports_.pop_front();
    }
}

void Session::send_pnl_ticks() {
    const auto now = Clock::now();
    for (auto& [id, sub] : pnl_) {
        if (sub.due > now) {
            continue;
        }
        ++sub.tick;
        // Counted from now and not from the missed time, so a session that was held up sends one
        // tick instead of a burst.
        sub.due = now + sim_.options.pnl_interval;
        std::string message;
        {
            // The lock covers only building the message; sending comes after it, so a slow client
            // doesn't hold up the other connections.
            std::lock_guard lock(sim_.mutex);
            // An unknown account leaves the message empty, but the subscription stays and the
            // account is looked up again at the next tick.
            if (const auto* book = sim_.world.find_book(sub.account)) {
                message = pnl(id, *book, sub.tick);
            }
        }
        if (!message.empty()) {
            send(message);
        }
    }
}

// Returns false only for the request kind that is set to drop the connection; unknown and stalled
// requests leave the session running.
bool Session::handle(std::vector<std::string> fields) {
    const auto message_id = to_int(fields.empty() ? std::string_view() : fields[0]);
    const auto kind = message_id ? kind_of(*message_id) : std::nullopt;
    if (!kind) {
        error(-1, 320,
              "Error reading request: unknown message id " + (fields.empty() ? "" : fields[0]));
        return true;
    }
    bool stalled = false;
    {
        std::lock_guard lock(sim_.mutex);
        // Counted before the drop and stall checks, so that whoever waits on the counts also sees
        // requests that get no answer.
        ++sim_.counts[*kind];
        sim_.counted.notify_all();
        if (sim_.drop_on == kind) {
            return false;
        }
        // Copied out so that answer runs without the lock; the methods it calls take sim_.mutex
        // themselves, and a std::mutex can't be taken twice by one thread.
        stalled = sim_.stalled.contains(*kind);
    }
    // A second startApi is counted and then ignored, so the client id can't change during a
    // session.
    if (stalled || *kind == RequestKind::StartApi) {
        return true;
    }
    InMessage in(std::move(fields));
    in.skip();
    answer(*kind, in);
    return true;
}

// `expected` includes the message id: a symbol search has 3 fields, which are the id, the request
// id and the pattern.
bool Session::check_count(int message_id, int request_id, const InMessage& in,
                          std::size_t expected) {
    if (in.size() == expected) {
        return true;
    }
    error(request_id, 320,
          "Error reading request: message id " + std::to_string(message_id) + " has " +
              std::to_string(in.size()) + " fields, expected " + std::to_string(expected));
    return false;
}

// Requests without an id of their own mostly have their field count checked here; the rest leave
// it to their methods, which can read an id first for the error to carry.
void Session::answer(RequestKind kind, InMessage& in) {
    switch (kind) {
        case RequestKind::ManagedAccounts:
            if (check_count(17, -1, in, 2)) on_managed_accounts();
            break;
        case RequestKind::Ids:
            if (check_count(8, -1, in, 3)) on_ids();
            break;
        case RequestKind::Positions:
            if (check_count(61, -1, in, 2)) on_positions();
            break;
        case RequestKind::CancelPositions:
            if (check_count(64, -1, in, 2)) positions_subscribed_ = false;
            break;
        case RequestKind::OpenOrders:
            if (check_count(5, -1, in, 2)) on_open_orders(false);
            break;
        case RequestKind::AllOpenOrders:
            if (check_count(16, -1, in, 2)) on_open_orders(true);
            break;
        case RequestKind::AutoOpenOrders:
            if (check_count(15, -1, in, 3)) on_auto_open_orders(in);
            break;
        case RequestKind::PlaceOrder: on_place_order(in); break;
        case RequestKind::CancelOrder: on_cancel_order(in); break;
        case RequestKind::ContractDetails: on_contract_details(in); break;
        case RequestKind::MatchingSymbols: on_matching_symbols(in); break;
        case RequestKind::AccountSummary: on_account_summary(in); break;
        case RequestKind::CancelAccountSummary: on_cancel_account_summary(in); break;
        case RequestKind::Pnl: on_pnl(in); break;
        case RequestKind::CancelPnl: on_cancel_pnl(in); break;
        case RequestKind::CurrentTime:
            if (check_count(49, -1, in, 2)) send(current_time(std::chrono::system_clock::now()));
            break;
        case RequestKind::MarketDataType: on_market_data_type(in); break;
        case RequestKind::MarketData: on_market_data(in); break;
        case RequestKind::CancelMarketData: on_cancel_market_data(in); break;
        case RequestKind::MarketDepth: on_market_depth(in); break;
        case RequestKind::CancelMarketDepth: on_cancel_market_depth(in); break;
        case RequestKind::TickByTick: on_tick_by_tick(in); break;
        case RequestKind::CancelTickByTick: on_cancel_tick_by_tick(in); break;
        case RequestKind::StartApi: break;
    }
}

void Session::on_managed_accounts() {
    std::lock_guard lock(sim_.mutex);
    send(managed_accounts(sim_.world.accounts));
}

void Session::on_ids() {
    std::lock_guard lock(sim_.mutex);
    send(next_valid_id(sim_.world.next_id(client_id_)));
}

void Session::on_positions() {
    // Set before the snapshot is taken, so a fill that comes right after it already sends its
    // update. A fill that slips in earlier sends its position first and the snapshot repeats it.
    positions_subscribed_ = true;
    std::lock_guard lock(sim_.mutex);
    for (const auto& h : sim_.world.holdings) {
        if (const auto* listing = sim_.world.find_con_id(h.con_id)) {
            send(position(h, *listing));
        }
    }
    send(position_end());
}

void Session::on_open_orders(bool all) {
    std::lock_guard lock(sim_.mutex);
    for (const auto& o : sim_.world.orders) {
        const bool mine = o.client_id == client_id_ || (client_id_ == 0 && o.client_id == 0);
        if (o.working() && (all || mine)) {
            send_order(o);
        }
    }
    send(open_order_end());
}

void Session::on_auto_open_orders(InMessage&) {
    // Client id 0 may ask for this but gets no reply.
    if (client_id_ != 0) {
        error(-1, 327,
              "Only API connections with clientId set to 0 can set the auto bind TWS orders "
              "property.");
    }
}

// Puts the order and its status together so they go out in one write; empty if the order's listing
// isn't known. It reads the world, so the caller must hold sim_.mutex.
std::string Session::order_messages(const SimOrder& order) const {
    const auto* listing = sim_.world.find_con_id(order.con_id);
    if (!listing) {
        return {};
    }
    return open_order(order, *listing, version_, sim_.options.open_order_trailing_fields) +
           order_status(order);
}

void Session::send_order(const SimOrder& order) {
    if (auto messages = order_messages(order); !messages.empty()) {
        send(messages);
    }
}

void Session::fill_triggered(SimOrder& order, long long price_ticks) {
    // Holding is off because this may run on another session's thread, and held_reports_ has no
    // lock of its own.
    fill(order, price_ticks, false);
}

// Fills all that is left of the order, not a part. The caller must hold sim_.mutex and the order's
// con_id must belong to a listing in the world. The report is built first, then the holding
// changes, and the market moves last.
void Session::fill(SimOrder& order, long long price_ticks, bool may_hold) {
    auto& world = sim_.world;
    auto* listing = world.find_con_id(order.con_id);
    auto& quote = listing->quote;
    const double price = quote.price(price_ticks);
    // The market moves a little after every fill.
    const long long move = world.executions % 2 == 0 ? 5 : -3;
    // Raised after `move` has read it: with 0 earlier executions the quote goes 5 ticks up, with 1
    // it goes 3 down.
    const int execution = ++world.executions;
    char exec_id[64];
    // The count goes in as at least four hex digits, so execution 26 becomes 001a and each fill
    // gets its own id.
    std::snprintf(exec_id, sizeof exec_id, "0000e0d5.6530%04x.01.01", execution);
    // Must be taken before `filled` is overwritten: an order for 100 with 40 filled reports 60.
    const double quantity = order.quantity - order.filled;
    order.avg_fill_price = price;
    order.filled = order.quantity;
    order.status = "Filled";
    std::string report = exec_details(order, *listing, exec_id, quantity, price, version_);
    // The order goes out twice, once before its commission for this fill is set and once after.
    report += order_messages(order);
    // 100 shares would come to 0.5 and are charged the minimum of 1.0; 1000 shares come to 5.0.
    order.commission = std::max(1.0, 0.005 * quantity);
    report += order_messages(order);
    report += commission_report(exec_id, *order.commission);
    if (may_hold) {
        report_fill(std::move(report));
    } else {
        send(report);
    }
    // Not held back with the report, so under a fill report delay a client can see its new
    // position before the fill's own messages.
    const auto& holding = world.apply_fill(order, quantity, price);
    const auto update = position(holding, *listing);
    for (const auto& session : sim_.sessions) {
        // Goes to every subscribed connection, not only the one that placed the order.
        if (session->positions_subscribed() && !session->finished()) {
            session->send(update);
        }
    }
    const long long now = unix_now();
    // The quote counts whole shares, so a fill of 0.3 still prints as 1.
    const auto shares = std::max(1LL, std::llround(quantity));
    sim_.feed.publish(*listing, trade(quote, price_ticks, shares, "ISLAND", now), now);
    // Comes after the trade, so last keeps the fill price while the quote moves away from it.
    sim_.feed.publish(*listing, shift(quote, move), now);
}

void Session::on_place_order(InMessage& in) {
    // Fields are read purely by position, so a wrong skip count would shift everything after it.
    // Any new field has to be added at its place here and in the expected count below.
    const int order_id = static_cast<int>(in.i_or(0));
    const int con_id = static_cast<int>(in.i_or(0));
    const std::string symbol = in.s();
    const std::string sec_type = in.s();
    in.skip(5);  // lastTradeDate, strike, right, multiplier, exchange
    in.skip(6);  // primaryExch, currency, localSymbol, tradingClass, secIdType, secId
    SimOrder order;
    order.order_id = order_id;
    order.client_id = client_id_;
    order.action = in.s();
    // A missing quantity becomes 0, which accept_order refuses as an invalid size.
    order.quantity = in.d().value_or(0.0);
    order.order_type = in.s();
    order.lmt_price = in.d();
    order.aux_price = in.d();
    order.tif = in.s();
    in.skip();  // ocaGroup
    order.account = in.s();
    in.skip(18);  // openClose .. faPercentage
    if (version_ < 177) {
        in.skip();  // faProfile
    }
    in.skip(20);  // modelCode .. overridePercentageConstraints
    in.skip(2);   // volatility, volatilityType
    // Reading goes on after the first unsupported feature, and a later one replaces the reason, so
    // the client hears of one.
    std::string unsupported;
    if (!in.s().empty()) unsupported = "delta-neutral orders";
    in.skip(7);  // deltaNeutralAuxPrice .. scaleSubsLevelSize
    if (in.d().value_or(0.0) > 0.0) unsupported = "scale orders";
    in.skip(3);  // scaleTable, activeStartTime, activeStopTime
    if (!in.s().empty()) unsupported = "hedge orders";
    in.skip(4);  // optOutSmartRouting .. notHeld
    if (in.i_or(0) != 0) unsupported = "delta-neutral contracts";
    if (!in.s().empty()) unsupported = "algo orders";
    in.skip(6);  // algoId .. randomizePrice
    if (in.i_or(0) != 0) unsupported = "order conditions";
    in.skip(24);  // adjustedOrderType .. manualOrderTime
    // The faProfile field is the only difference: version 176 sends it, later ones don't.
    const std::size_t expected = version_ < 177 ? 115 : 114;
    if (in.bad_field()) {
        return error(order_id, 320, "Error reading request: placeOrder " + *in.bad_field());
    }
    if (sec_type == "BAG" || order.order_type.starts_with("PEG")) {
        unsupported = sec_type == "BAG" ? "combo orders" : "pegged orders";
    }
    // Reported before the field count is checked, as such features can bring extra fields and the
    // client should learn the real reason.
    if (!unsupported.empty()) {
        return error(order_id, 321, validation_error("sim", "Unsupported here: " + unsupported));
    }
    if (!check_count(3, order_id, in, expected)) {
        return;
    }
    // The count can be right while the skips above add up to something else; this catches reads
    // that no longer fit the layout.
    if (in.position() != in.size()) {
        return error(order_id, 320, "Error reading request: placeOrder layout mismatch");
    }

    // Held over both calls, so no other connection's order comes between this one and the stops it
    // may set off.
    std::lock_guard lock(sim_.mutex);
    accept_order(std::move(order), con_id, symbol, sec_type);
    // A new order, or the fill of one, may reach a resting stop.
    trigger_stops(sim_);
}

// The first check that fails answers with its error and ends the call; no order is added or
// changed before the checks have passed. The caller must hold sim_.mutex.
void Session::accept_order(SimOrder order, int con_id, const std::string& symbol,
                           const std::string& sec_type) {
    const int order_id = order.order_id;
    auto& world = sim_.world;
    if (sim_.read_only) {
        return error(order_id, 321,
                     validation_error("bW", "The API interface is currently in Read-Only mode."));
    }
    if (!sec_type.empty() && sec_type != "STK") {
        return error(order_id, 321, validation_error("bN", "Invalid security type " + sec_type));
    }
    // SSHORT passes as well; marketable_price tests only for BUY and so treats it as a sell.
    if (order.action != "BUY" && order.action != "SELL" && order.action != "SSHORT") {
        return error(order_id, 321, validation_error("bM", "Invalid side " + order.action));
    }
    static const std::set<std::string> types = {"LMT", "MKT", "STP", "STP LMT"};
    if (!types.contains(order.order_type)) {
        return error(order_id, 321,
                     validation_error("bO", "Unsupported order type " + order.order_type));
    }
    static const std::set<std::string> tifs = {"DAY", "GTC", "IOC", "GTD", "OPG", ""};
    if (!tifs.contains(order.tif)) {
        return error(order_id, 321, validation_error("bP", "Invalid time in force " + order.tif));
    }
    if (order.tif.empty()) {
        order.tif = "DAY";
    }
    if (order.quantity <= 0) {
        return error(order_id, 321, validation_error("bQ", "Invalid order size"));
    }
    // With a single account an empty field can only mean that one, but with several the choice
    // would be a guess.
    if (order.account.empty() && world.accounts.size() > 1) {
        return error(order_id, 435, "You must specify an account.");
    }
    if (order.account.empty()) {
        order.account = world.accounts.front();
    }
    if (!world.knows_account(order.account)) {
        return error(order_id, 321, validation_error("ci", "Invalid account code"));
    }
    // A contract id takes precedence, and the symbol is then not looked at.
    const Listing* listing = con_id != 0 ? world.find_con_id(con_id) : world.find_symbol(symbol);
    if (!listing) {
        return error(order_id, 200, "No security definition has been found for the request");
    }
    const bool limited = order.order_type == "LMT" || order.order_type == "STP LMT";
    if (limited && !order.lmt_price) {
        return error(order_id, 321, validation_error("bR", "Missing limit price"));
    }
    if (order.stop() && (!order.aux_price || *order.aux_price <= 0)) {
        return error(order_id, 321, validation_error("bS", "Missing stop price"));
    }
    // Prices the order type doesn't use are dropped, not refused, so a stray limit on a STP order
    // is neither checked against the grid nor stored.
    if (!limited) {
        order.lmt_price.reset();
    }
    if (!order.stop()) {
        order.aux_price.reset();
    }
    for (const auto& price : {order.lmt_price, order.aux_price}) {
        if (price && !on_tick_grid(*price, listing->min_tick)) {
            return error(order_id, 110,
                         "The price does not conform to the minimum price variation for this "
                         "contract.");
        }
    }

    // An id that is still working means a change to that order, and just the quantity and prices
    // are taken over. This must come before the duplicate check, since the id is already below
    // next_id.
    if (auto* working = world.find_order(client_id_, order_id); working && working->working()) {
        working->quantity = order.quantity;
        working->lmt_price = order.lmt_price;
        working->aux_price = order.aux_price;
        return send_order(*working);
    }
    int& next_id = world.next_id(client_id_);
    // Ids may skip ahead but not go back: once 12 has been used, next_id is 13 and 9 counts as a
    // duplicate.
    if (order_id < next_id) {
        return error(order_id, 103, "Duplicate order id");
    }
    next_id = order_id + 1;
    order.con_id = listing->con_id;
    order.symbol = listing->symbol;
    order.perm_id = world.next_perm_id++;
    world.orders.push_back(order);
    // push_back stored a copy, so from here on changes must go through `placed` to reach the
    // world.
    auto& placed = world.orders.back();

    // The order is stored and its id used up before the refusal, so the client sees it as Inactive
    // ahead of error 201.
    if (sim_.reject_reason) {
        placed.status = "Inactive";
        send_order(placed);
        return error(order_id, 201, "Order rejected - reason:" + *sim_.reject_reason,
                     "{\"rejectReason\":\"" + *sim_.reject_reason + "\"}");
    }
    // A new stop order gets no price here even if the last trade has already reached it;
    // trigger_stops, which on_place_order calls next, takes care of it.
    const auto fill_price = marketable_price(placed, listing->quote);
    if (placed.order_type == "MKT") {
        placed.status = "Submitted";
        send_order(placed);
        return fill(placed, *fill_price);
    }
    placed.status = "PreSubmitted";
    send_order(placed);
    placed.status = "Submitted";
    send_order(placed);
    if (fill_price) {
        return fill(placed, *fill_price);
    }
    // What can't trade at once is cancelled, and that includes a stop still waiting for its
    // trigger.
    if (placed.tif == "IOC") {
        placed.status = "Cancelled";
        send(order_status(placed));
    }
}

void Session::on_cancel_order(InMessage& in) {
    // Takes 3 or 4 fields; a fourth is accepted but not read.
    if (in.size() != 3 && !check_count(4, -1, in, 4)) {
        return;
    }
    in.skip();  // version field
    const int order_id = static_cast<int>(in.i_or(0));
    std::lock_guard lock(sim_.mutex);
    // The lookup includes this connection's client id, so another client's order is answered as
    // not found.
    auto* order = sim_.world.find_order(client_id_, order_id);
    if (!order) {
        return error(order_id, 10147,
                     "OrderId " + std::to_string(order_id) + " that needs to be cancelled is not "
                     "found.");
    }
    if (!order->working()) {
        return error(order_id, 10148,
                     "OrderId " + std::to_string(order_id) +
                         " that needs to be cancelled cannot be cancelled, state: " +
                         order->status + ".");
    }
    order->status = "Cancelled";
    send(order_status(*order));
    // Here the error message confirms the cancel and follows the status.
    error(order_id, 202, "Order Canceled - reason:");
}

void Session::on_contract_details(InMessage& in) {
    in.skip();  // version field
    const int request_id = static_cast<int>(in.i_or(0));
    if (!check_count(9, request_id, in, 19)) {
        return;
    }
    const int con_id = static_cast<int>(in.i_or(0));
    const std::string symbol = in.s();
    const std::string sec_type = in.s();
    std::lock_guard lock(sim_.mutex);
    auto* listing = con_id != 0 ? sim_.world.find_con_id(con_id) : sim_.world.find_symbol(symbol);
    // An empty security type counts as a stock.
    if (!listing || (!sec_type.empty() && sec_type != "STK")) {
        return error(request_id, 200, "No security definition has been found for the request");
    }
    send(contract_details(request_id, *listing));
    send(contract_details_end(request_id));
}

void Session::on_matching_symbols(InMessage& in) {
    const int request_id = static_cast<int>(in.i_or(0));
    if (!check_count(81, request_id, in, 3)) {
        return;
    }
    const std::string pattern = in.s();
    std::lock_guard lock(sim_.mutex);
    send(symbol_samples(request_id, sim_.world.search(pattern)));
}

void Session::on_account_summary(InMessage& in) {
    in.skip();  // version field
    const int request_id = static_cast<int>(in.i_or(0));
    if (!check_count(62, request_id, in, 5)) {
        return;
    }
    in.skip();  // group: every account is in "All"
    const std::string tags = in.s();
    // Slots kept after a cancel count like open requests: with one open and one kept, the next
    // request gets error 322.
    if (summaries_.size() + static_cast<std::size_t>(summary_slots_kept_) >= 2) {
        return error(request_id, 322,
                     "Maximum number of account summary requests exceeded");
    }
    // The slot stays taken after the end message, until the client cancels the request.
    summaries_.insert(request_id);
    std::lock_guard lock(sim_.mutex);
    for (const auto& book : sim_.world.books) {
        std::size_t start = 0;
        // For "A,B" start goes 0, 2, 4 and the loop ends, because `end` is held at the size of 3
        // for the last tag. An empty tag matches no "$LEDGER" scope.
        while (start <= tags.size()) {
            const auto end = std::min(tags.find(',', start), tags.size());
            const std::string tag = tags.substr(start, end - start);
            start = end + 1;
            for (const auto& [name, value] : book.plain_values) {
                if (name == tag) {
                    send(account_summary(request_id, book.account, name, value, ""));
                }
            }
            for (const auto& [name, value] : book.values) {
                if (name == tag) {
                    send(account_summary(request_id, book.account, name, value, "USD"));
                }
            }
            if (!tag.starts_with("$LEDGER")) {
                continue;
            }
            // Position 8 lies just past the separator, so "$LEDGER:USD" gives USD, while a bare
            // "$LEDGER" means BASE.
            const std::string scope = tag.size() > 8 ? tag.substr(8) : "BASE";
            for (const auto* currency : {"USD", "BASE"}) {
                // ALL sends the ledger for both currencies; a scope other than USD, BASE or ALL
                // sends nothing.
                if (scope != "ALL" && scope != currency) {
                    continue;
                }
                for (const auto& [name, value] : book.ledger) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.2f", value);
                    send(account_summary(request_id, book.account, name, text, currency));
                }
            }
        }
    }
    send(account_summary_end(request_id));
}

void Session::on_cancel_account_summary(InMessage& in) {
    in.skip();  // version field
    const int request_id = static_cast<int>(in.i_or(0));
    // A slot is kept only if the request was really open, so cancelling twice doesn't use up a
    // second one.
    if (check_count(63, request_id, in, 3) && summaries_.erase(request_id) > 0 &&
        sim_.summary_cancel_keeps_slot) {
        ++summary_slots_kept_;
    }
}

// Only records the subscription, due at once, so serve's next poll doesn't wait and send_pnl_ticks
// sends the first tick. Reusing a request id replaces the old subscription and starts its ticks
// again.
void Session::on_pnl(InMessage& in) {
    const int request_id = static_cast<int>(in.i_or(0));
    if (!check_count(92, request_id, in, 4)) {
        return;
    }
    // Real TWS stays silent for an account it does not know.
    pnl_[request_id] = {in.s(), 0, Clock::now()};
}

void Session::on_cancel_pnl(InMessage& in) {
    const int request_id = static_cast<int>(in.i_or(0));
    if (check_count(93, request_id, in, 2)) {
        // An id that isn't subscribed is ignored, and the client gets no reply either way.
        pnl_.erase(request_id);
    }
}

}  // namespace velquor::sim

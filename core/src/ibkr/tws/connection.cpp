/*
 * Speaks the TWS protocol over one socket, with callers sending requests from their own threads
 * and a single reader thread taking in the answers. connect() runs the handshake on the calling
 * thread, then starts the reader and waits until TWS has sent the accounts and the next order id.
 * A request puts a slot on its caller's stack, registers it under mutex_, sends, and waits on
 * changed_ until the reader marks it done. Longer-lived news goes into subscription queues. The
 * first end_all() fixes the close reason and wakes those still waiting; later sends fail with it.
 */
#include "ibkr/tws/connection.hpp"

#include <array>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "ibkr/tws/decoder.hpp"
#include "ibkr/tws/encoder.hpp"
#include "ibkr/tws/fields.hpp"
#include "ibkr/tws/protocol.hpp"
#include "ibkr/tws/thread_name.hpp"

namespace velquor::tws {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxMessagesPerSecond = 40;
// Once this many events wait for the first order subscriber, push_order_event() drops newer ones
// and keeps the oldest.
constexpr std::size_t kMaxEarlyOrderEvents = 10000;
constexpr std::size_t kPnlBacklog = 64;

CoreError tws_error(const ErrorMessage& e) {
    return CoreError::configuration(fmt::format("TWS error {}: {}", e.code, e.message));
}

CoreError timed_out(std::string_view what, std::chrono::milliseconds timeout) {
    return CoreError::configuration(
        fmt::format("TWS did not answer {} within {} ms", what, timeout.count()));
}

// Updates of an order placed while an open-order request runs arrive among its answers; each
// order appears once, with its latest state. permId tells apart orders that share id 0.
void add_or_replace(std::vector<OpenOrder>& orders, const OpenOrder& order) {
    for (auto& known : orders) {
        // A nonzero permId decides alone; with permId 0 the order id must match together with the
        // client id, since two clients can use the same order id. For example, permIds 900 and 901
        // that both carry order id 0 stay two entries.
        const bool same = order.order.perm_id != 0
                              ? known.order.perm_id == order.order.perm_id
                              : known.order_id == order.order_id &&
                                    known.order.client_id == order.order.client_id;
        if (same) {
            known = order;
            return;
        }
    }
    orders.push_back(order);
}

// Only these two texts confirm a cancel. A status such as PendingCancel leaves the waiting
// cancel_order() call running.
bool is_cancelled_status(std::string_view status) {
    return status == "Cancelled" || status == "ApiCancelled";
}

// Reads the request id out of a message whose full decoding failed, so the request behind it can
// be failed at once instead of running into its timeout. Gives nothing when the message is too
// short or the field is not an integer.
std::optional<int> peek_int(const std::vector<std::string>& fields, std::size_t index) {
    if (index >= fields.size()) {
        return std::nullopt;
    }
    const auto value = parse_integer(fields[index]);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace

// Splits at the last colon, so an IPv6 host keeps its own colons: "[::1]:4001" gives host "::1"
// and port 4001 once the brackets are removed. An address with no colon, or with nothing before
// it, is refused, and the port must lie in 1 to 65535.
Result<std::pair<std::string, std::uint16_t>> split_address(std::string_view address) {
    const auto colon = address.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return fail(CoreError::configuration(
            fmt::format("address \"{}\" is not host:port", address)));
    }
    std::string_view host = address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const auto port = parse_integer(address.substr(colon + 1));
    if (!port || *port <= 0 || *port > 65535) {
        return fail(CoreError::configuration(
            fmt::format("address \"{}\" has no valid port", address)));
    }
    return std::pair{std::string(host), static_cast<std::uint16_t>(*port)};
}

// ---- connect ---------------------------------------------------------------------------

Result<std::shared_ptr<Connection>> Connection::connect(ConnectOptions options) {
    auto socket = connect_tcp(options.host, options.port, options.connect_timeout);
    if (!socket) {
        return fail(socket.error());
    }
    return connect(std::move(options), std::move(*socket));
}

Result<std::shared_ptr<Connection>> Connection::connect(ConnectOptions options,
                                                       std::unique_ptr<Socket> socket) {
    // The object is owned by a shared_ptr from the start, which weak_from_this() in
    // subscribe_pnl() depends on. If a step below fails, dropping this pointer runs the destructor
    // and so close().
    std::shared_ptr<Connection> connection(new Connection(std::move(options), std::move(socket)));
    // The order is fixed by the protocol: TWS answers the handshake first, and the start message
    // may follow only after that. The reader starts last, so the socket and frames_ have one
    // reading thread at a time.
    for (auto step : {&Connection::send_handshake, &Connection::read_server_reply,
                      &Connection::send_start_api}) {
        if (auto done = (connection.get()->*step)(); !done) {
            return fail(done.error());
        }
    }
    if (auto started = connection->start_reader(); !started) {
        return fail(started.error());
    }
    if (auto ready = connection->wait_ready(); !ready) {
        connection->close();
        return fail(ready.error());
    }
    return connection;
}

Connection::Connection(ConnectOptions options, std::unique_ptr<Socket> socket)
    : options_(std::move(options)), socket_(std::move(socket)), next_request_id_(kFirstRequestId) {}

Connection::~Connection() { close(); }

Result<void> Connection::send_handshake() {
    const auto bytes = handshake_bytes(kMinServerVersion, kMaxServerVersion);
    if (auto sent = socket_->write_all(bytes); !sent) {
        return fail(CoreError::configuration("TWS handshake failed: " + sent.error().message));
    }
    return {};
}

// Reads on the calling thread until one whole frame has arrived. Bytes received after that frame
// stay in frames_, and reader_loop() picks them up from there before its first read.
Result<void> Connection::read_server_reply() {
    const auto deadline = std::chrono::steady_clock::now() + options_.connect_timeout;
    std::array<char, 4096> buffer{};
    for (;;) {
        auto frame = frames_.next_frame();
        if (!frame) {
            return fail(CoreError::configuration("TWS handshake failed: " + frame.error().message));
        }
        if (*frame) {
            auto fields = split_fields(**frame);
            auto reply = fields ? decode_server_reply(*fields) : fail(fields.error());
            if (!reply) {
                return fail(reply.error());
            }
            if (reply->server_version < kMinServerVersion ||
                reply->server_version > kMaxServerVersion) {
                return fail(CoreError::configuration(fmt::format(
                    "TWS server version {} is outside the supported window {}",
                    reply->server_version,
                    version_text(kMinServerVersion, kMaxServerVersion))));
            }
            // Written before the reader thread starts, which is why on_open_order() and
            // place_order() read it without taking mutex_.
            server_version_ = reply->server_version;
            connection_time_ = reply->connection_time;
            return {};
        }
        // The deadline covers the whole reply, not one read, so a peer that sends a few bytes at a
        // time cannot extend it. The cast cuts off fractions: with 0.4 ms left the result is 0 and
        // the handshake counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            return fail(timed_out("the handshake", options_.connect_timeout));
        }
        auto n = socket_->read_some(buffer, left);
        if (!n) {
            return fail(CoreError::configuration("TWS handshake failed: " + n.error().message));
        }
        if (*n == 0) {
            return fail(CoreError::configuration(
                "TWS handshake failed: failed to fill whole buffer (TWS closed the connection "
                "during the handshake; rejected by TWS/Gateway?)"));
        }
        frames_.append({buffer.data(), *n});
    }
}

Result<void> Connection::send_start_api() {
    auto payload = encode_start_api(options_.client_id);
    if (!payload) {
        return fail(payload.error());
    }
    // Written directly to the socket, so neither this message nor the handshake counts in the rate
    // window that send() keeps.
    if (auto sent = socket_->write_all(frame(*payload)); !sent) {
        return fail(CoreError::configuration("TWS handshake failed: " + sent.error().message));
    }
    return {};
}

Result<void> Connection::start_reader() {
    try {
        // The lambda holds a bare this, not a shared_ptr, so the running reader does not keep the
        // connection alive. The destructor can therefore run and stop it through close().
        reader_ = std::thread([this] { reader_loop(); });
    } catch (const std::system_error& e) {
        return fail(CoreError::configuration(fmt::format("cannot start the TWS reader: {}",
                                                         e.what())));
    }
    return {};
}

Result<void> Connection::wait_ready() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, options_.ready_timeout,
                      [this] { return ready_ || closed_ || fatal_error_.has_value(); });
    // A fatal error is looked at first because TWS may also have closed the socket by now, and the
    // fatal error tells the caller more than the close does.
    if (fatal_error_) {
        return fail(*fatal_error_);
    }
    // Ready wins over a close right after it: the caller then meets the close reason on its
    // first request.
    if (!ready_ && closed_) {
        return fail(*close_reason_);
    }
    if (!ready_) {
        // Names what did not arrive: with the order id received but no accounts, the text is "no
        // managedAccounts".
        std::string missing = !have_order_id_ && !have_accounts_
                                  ? "neither managedAccounts nor nextValidId"
                                  : (have_order_id_ ? "no managedAccounts" : "no nextValidId");
        return fail(CoreError::configuration(fmt::format(
            "TWS did not finish the connection within {} ms: {} received (is the API fully "
            "enabled in TWS/Gateway?)",
            options_.ready_timeout.count(), missing)));
    }
    return {};
}

// Can be called again: a second call finds no reader to join, and end_all() returns early because
// the connection is already closed. If the reader ended the connection earlier, its reason stays.
void Connection::close() {
    std::lock_guard guard(close_mutex_);
    // Set before the shutdown, so the reader that wakes from its read sees the flag and leaves
    // without reporting a lost connection.
    closing_ = true;
    // The reader waits in a read without a timeout. Shutting the socket down ends that read;
    // without it the join below could wait for as long as TWS stays silent.
    socket_->shutdown();
    if (reader_.joinable()) {
        // Reached when the reader itself runs close(), for example through a callback that drops
        // the last reference. A thread cannot join itself, as std::thread::join() would throw, so
        // the thread is detached instead.
        if (reader_.get_id() == std::this_thread::get_id()) {
            reader_.detach();
        } else {
            reader_.join();
        }
    }
    end_all(CoreError::configuration("the connection to TWS was closed by this client"));
}

// ---- state queries ---------------------------------------------------------------------

std::vector<std::string> Connection::managed_accounts() const {
    std::lock_guard lock(mutex_);
    return accounts_;
}

bool Connection::is_connected() const {
    std::lock_guard lock(mutex_);
    return !closed_;
}

std::optional<CoreError> Connection::close_reason() const {
    std::lock_guard lock(mutex_);
    return close_reason_;
}

// The time of the last read that brought bytes, kept as a plain tick count of the steady clock, so
// a liveness check can read it without waiting for mutex_.
std::chrono::steady_clock::time_point Connection::last_received() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(last_received_.load()));
}

// Returns once the request is written and waits for no answer. dispatch() ignores the reply, but
// receiving it makes reader_loop() move last_received() forward.
Result<void> Connection::request_current_time() {
    return send(encode_req_current_time());
}

// ---- reader thread ---------------------------------------------------------------------

void Connection::reader_loop() {
    set_current_thread_name("tws-reader");
    try {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            // Works through the buffered frames before reading again. One read can bring several
            // messages, or the handshake may have left some behind, and a read placed first could
            // block while they wait.
            for (;;) {
                auto frame = frames_.next_frame();
                if (!frame) {
                    // After a framing error the start of the next message is unknown, so the
                    // connection ends. A frame whose fields cannot be split is only logged further
                    // down, because the frame after it can still be found.
                    socket_->shutdown();
                    end_all(frame.error());
                    return;
                }
                if (!*frame) {
                    break;
                }
                if (auto fields = split_fields(**frame); fields) {
                    dispatch(*fields);
                } else {
                    log(fields.error().message);
                }
            }
            auto n = socket_->read_some(buffer, std::nullopt);
            // Checked before the result of the read, since the shutdown in close() also shows up
            // as an error or as zero bytes.
            if (closing_) {
                return;  // close() ends everything with its own reason
            }
            if (!n) {
                end_all(CoreError::configuration("connection to TWS lost: " + n.error().message));
                return;
            }
            if (*n == 0) {
                // The flag only picks the wording: an end of stream before TWS was ready points to
                // a rejected client, a later one to an ordinary close.
                bool ready = false;
                {
                    std::lock_guard lock(mutex_);
                    ready = ready_;
                }
                end_all(CoreError::configuration(
                    ready ? "TWS closed the connection"
                          : "failed to fill whole buffer: TWS closed the connection before it "
                            "was ready (rejected by TWS/Gateway?)"));
                return;
            }
            // Counts bytes, not messages: part of a frame, or a message that dispatch() skips,
            // also shows that TWS is alive.
            last_received_ = std::chrono::steady_clock::now().time_since_epoch().count();
            frames_.append({buffer.data(), *n});
        }
    } catch (const std::exception& e) {
        // An exception that left the thread function would terminate the process. Ending the
        // connection here instead wakes the callers that wait for answers this thread can no
        // longer deliver.
        end_all(CoreError::configuration(fmt::format("TWS reader failed: {}", e.what())));
    } catch (...) {
        end_all(CoreError::configuration("TWS reader failed"));
    }
}

// Runs on the reader thread, so a handler or callback that blocks holds up every message behind
// it. A message with an unreadable or unknown id is logged and skipped, and the connection goes
// on.
void Connection::dispatch(const std::vector<std::string>& fields) {
    const auto id = decode_message_id(fields);
    if (!id) {
        log(id.error().message);
        return;
    }
    switch (*id) {
        case in::kManagedAccounts: return on_managed_accounts(fields);
        case in::kNextValidId: return on_next_valid_id(fields);
        case in::kPosition: return on_position(fields);
        case in::kPositionEnd: return on_position_end();
        case in::kOpenOrder: return on_open_order(fields);
        case in::kOrderStatus: return on_order_status(fields);
        case in::kOpenOrderEnd: return on_open_order_end();
        case in::kContractDetails: return on_contract_details(fields);
        case in::kContractDetailsEnd: return on_contract_details_end(fields);
        case in::kSymbolSamples: return on_symbol_samples(fields);
        case in::kAccountSummary: return on_account_summary(fields);
        case in::kAccountSummaryEnd: return on_account_summary_end(fields);
        case in::kPnl: return on_pnl(fields);
        case in::kError: return on_error(fields);
        case in::kCurrentTime: return;  // a liveness answer: its arrival is all that counts
        case in::kTickPrice: return on_market_message(fields, decode_tick_price);
        case in::kTickSize: return on_market_message(fields, decode_tick_size);
        case in::kTickString: return on_market_message(fields, decode_tick_string);
        case in::kMarketDataType: return on_market_message(fields, decode_market_data_type);
        case in::kUpdateMktDepth:
        case in::kUpdateMktDepthL2: return on_market_message(fields, decode_depth_row);
        case in::kTickByTick: return on_market_message(fields, decode_tick_by_tick);
        case in::kTickGeneric:
        case in::kTickReqParams: return;  // halts and tick sizes: nothing shown uses them
        default:
            log(fmt::format("skipping TWS message {} ({} fields)", *id, fields.size()));
    }
}

void Connection::on_managed_accounts(const std::vector<std::string>& fields) {
    auto accounts = decode_managed_accounts(fields);
    if (!accounts) {
        return log(accounts.error().message);
    }
    {
        std::lock_guard lock(mutex_);
        // Copied here because the list may be needed a second time: a waiting
        // request_managed_accounts() call takes the original by move. TWS also sends this message
        // unasked while connecting, when no slot is registered.
        accounts_ = *accounts;
        have_accounts_ = true;
        ready_ = have_accounts_ && have_order_id_;
        if (accounts_wait_) {
            accounts_wait_->items = std::move(*accounts);
            accounts_wait_->done = true;
        }
    }
    changed_.notify_all();
}

void Connection::on_next_valid_id(const std::vector<std::string>& fields) {
    auto id = decode_next_valid_id(fields);
    if (!id) {
        return log(id.error().message);
    }
    // Raised before ready_ can become true, so whoever wait_ready() releases already finds the
    // order-id counter at or above the value TWS gave.
    raise_order_id(*id);
    {
        std::lock_guard lock(mutex_);
        have_order_id_ = true;
        ready_ = have_accounts_ && have_order_id_;
        if (ids_wait_) {
            ids_wait_->items.push_back(*id);
            ids_wait_->done = true;
        }
    }
    changed_.notify_all();
}

void Connection::on_position(const std::vector<std::string>& fields) {
    auto position = decode_position(fields);
    if (!position) {
        return log(position.error().message);
    }
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (positions_wait_) {
            positions_wait_->items.push_back(*position);
        }
        // Rows that arrive after the subscription was dropped, such as the late answer to a
        // timed-out request, must not enter the table.
        if (!positions_subscribed_) {
            return;
        }
        // One row per account and contract. The contract id is the key when there is one,
        // otherwise the symbol: account A1 with contract id 7 gives "A1", the separator and "7". A
        // later row for the same key replaces the earlier one, and rows leave only when a new
        // request clears the table.
        const auto& c = position->contract;
        std::string key = fmt::format("{}\x1f{}", position->account,
                                      c.con_id != 0 ? std::to_string(c.con_id) : c.symbol);
        position_table_.insert_or_assign(std::move(key), std::move(*position));
        // Rows of the first batch stay silent; the listener hears of changes only after the end
        // marker has made the table complete.
        if (positions_live_) {
            listener = positions_listener_;
        }
    }
    // Called on the copy and without mutex_, so the listener may use methods that lock it. It
    // still runs on the reader thread: waiting there for an answer from TWS would last until the
    // timeout, since this thread delivers the answers.
    if (listener) {
        try {
            listener();
        } catch (...) {
            log("the positions listener threw; ignored");
        }
    }
}

void Connection::on_position_end() {
    {
        std::lock_guard lock(mutex_);
        if (positions_wait_) {
            positions_wait_->done = true;
        }
        // An end marker that comes after positions() gave up finds the subscription flag cleared
        // and so cannot mark an unfinished table as live.
        if (positions_subscribed_) {
            positions_live_ = true;
        }
    }
    changed_.notify_all();
}

// Replaces the earlier listener; an empty function turns the calls off. A call that on_position()
// has already copied out can still run after this returns.
void Connection::set_positions_listener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    positions_listener_ = std::move(listener);
}

void Connection::on_open_order(const std::vector<std::string>& fields) {
    auto order = decode_open_order(fields, server_version_);
    if (!order) {
        return log(order.error().message);
    }
    // Orders of other clients have their own numbering and are left out. For one of this client's
    // orders with id 41, the counter is raised to at least 42, so next_order_id() does not hand
    // out an id that is in use.
    if (order->order.client_id == options_.client_id && order->order_id > 0) {
        raise_order_id(order->order_id + 1);
    }
    {
        std::lock_guard lock(mutex_);
        if (open_orders_wait_) {
            add_or_replace(open_orders_wait_->items, *order);
        }
    }
    push_order_event(std::move(*order));
}

void Connection::on_order_status(const std::vector<std::string>& fields) {
    auto status = decode_order_status(fields);
    if (!status) {
        return log(status.error().message);
    }
    if (is_cancelled_status(status->status)) {
        {
            std::lock_guard lock(mutex_);
            // Several callers may be cancelling the same order, and one status ends all their
            // waits. The id is remembered only when a wait was ended here, so that
            // route_order_error() can recognise the 202 that follows.
            for (auto* wait : cancel_waits_) {
                if (wait->order_id == status->order_id && !wait->done) {
                    wait->done = true;
                    wait->result.end = CancelEnd::Cancelled;
                    wait->result.status = status->status;
                    confirmed_cancels_.insert(status->order_id);
                }
            }
        }
        changed_.notify_all();
    }
    push_order_event(std::move(*status));
}

void Connection::on_open_order_end() {
    {
        std::lock_guard lock(mutex_);
        if (open_orders_wait_) {
            open_orders_wait_->done = true;
        }
    }
    changed_.notify_all();
    // The order stream gets the marker too, after the orders that came before it, so its reader
    // can tell where the listing ends.
    push_order_event(OpenOrderEnd{});
}

void Connection::on_contract_details(const std::vector<std::string>& fields) {
    auto details = decode_contract_details(fields);
    if (!details) {
        // Fails the request right away: going on would return a list that silently lacks this
        // contract.
        if (const auto id = peek_int(fields, 1)) {
            fail_request(*id, details.error());
        }
        return log(details.error().message);
    }
    std::lock_guard lock(mutex_);
    // A request that timed out has removed its id from the map, so its late rows find nothing and
    // are dropped. The lock must cover the write as well as the lookup, because the slot lives on
    // the caller's stack and is removed under the same lock.
    if (auto it = details_waits_.find(details->request_id); it != details_waits_.end()) {
        it->second->items.push_back(std::move(details->value));
    }
}

void Connection::on_contract_details_end(const std::vector<std::string>& fields) {
    const auto id = decode_request_end(fields);
    if (!id) {
        return log(id.error().message);
    }
    {
        std::lock_guard lock(mutex_);
        if (auto it = details_waits_.find(*id); it != details_waits_.end()) {
            it->second->done = true;
        }
    }
    changed_.notify_all();
}

void Connection::on_symbol_samples(const std::vector<std::string>& fields) {
    auto samples = decode_symbol_samples(fields);
    if (!samples) {
        if (const auto id = peek_int(fields, 1)) {
            fail_request(*id, samples.error());
        }
        return log(samples.error().message);
    }
    {
        std::lock_guard lock(mutex_);
        if (auto it = symbol_waits_.find(samples->request_id); it != symbol_waits_.end()) {
            // The whole search result comes in one message, so there is no separate end marker to
            // wait for.
            it->second->items = std::move(samples->value);
            it->second->done = true;
        }
    }
    changed_.notify_all();
}

void Connection::on_account_summary(const std::vector<std::string>& fields) {
    auto row = decode_account_summary(fields);
    if (!row) {
        // The request id is at index 2 in this message, not at index 1 as in contract details and
        // symbol samples.
        if (const auto id = peek_int(fields, 2)) {
            fail_request(*id, row.error());
        }
        return log(row.error().message);
    }
    std::lock_guard lock(mutex_);
    if (auto it = summary_waits_.find(row->request_id); it != summary_waits_.end()) {
        it->second->items.push_back(std::move(row->value));
    }
}

void Connection::on_account_summary_end(const std::vector<std::string>& fields) {
    const auto id = decode_request_end(fields);
    if (!id) {
        return log(id.error().message);
    }
    {
        std::lock_guard lock(mutex_);
        if (auto it = summary_waits_.find(*id); it != summary_waits_.end()) {
            it->second->done = true;
        }
    }
    changed_.notify_all();
}

void Connection::on_pnl(const std::vector<std::string>& fields) {
    auto pnl = decode_pnl(fields);
    if (!pnl) {
        return log(pnl.error().message);
    }
    std::lock_guard lock(mutex_);
    // Updates still on their way after cancel_pnl() find no queue under their id and are dropped.
    if (auto it = pnl_streams_.find(pnl->request_id); it != pnl_streams_.end()) {
        it->second->push(pnl->value);
    }
}

void Connection::on_error(const std::vector<std::string>& fields) {
    auto error = decode_error(fields);
    if (!error) {
        return log(error.error().message);
    }
    // Stored rather than only reported, because TWS closes the socket after this error.
    // wait_ready() returns it, and end_all() prefers it to the plain reason that the connection
    // was closed.
    if (error->id == -1 && error->code == 326) {
        {
            std::lock_guard lock(mutex_);
            fatal_error_ = CoreError::configuration(fmt::format(
                "client id {} is already in use (TWS error 326: {})", options_.client_id,
                error->message));
        }
        changed_.notify_all();
    }
    if (error->id == -1 && error->code == 1101) {
        // TWS lost IB and came back without the data: every subscription must start anew.
        {
            std::lock_guard lock(mutex_);
            // With both flags cleared, the next positions() call sends a new request instead of
            // answering from a table that no longer receives updates.
            positions_subscribed_ = false;
            positions_live_ = false;
        }
        push_market_message(*error);
    }
    if (error->id >= kFirstRequestId && route_market_error(*error)) {
        return;
    }
    if (error->id >= kFirstRequestId && route_request_error(*error)) {
        return;
    }
    // Ids below kFirstRequestId belong to orders and those from it upwards to requests;
    // next_order_id() keeps the two ranges apart. An order error also goes on to the on_error
    // handler below, while an error taken by a request does not.
    if (error->id >= 0 && error->id < kFirstRequestId) {
        route_order_error(*error);
    }
    if (options_.on_error) {
        try {
            options_.on_error(*error);
        } catch (...) {
            log("the TWS error handler threw; ignored");
        }
    }
}

// Ends the request or P&L stream the error belongs to and returns whether there was one. Notices
// return false and leave the request running, since its answer can still come.
bool Connection::route_request_error(const ErrorMessage& error) {
    if (is_notice_code(error.code)) {
        return false;
    }
    const int id = error.id;
    bool taken = false;
    {
        std::lock_guard lock(mutex_);
        if (auto it = details_waits_.find(id); it != details_waits_.end()) {
            // "No security definition" is TWS's way of saying "no match", not a failure.
            if (error.code != 200) {
                it->second->error = tws_error(error);
            }
            // Done without an error makes ask() return the rows collected so far, so code 200
            // normally gives the caller an empty list.
            it->second->done = taken = true;
        } else if (auto it = symbol_waits_.find(id); it != symbol_waits_.end()) {
            it->second->error = tws_error(error);
            it->second->done = taken = true;
        } else if (auto it = summary_waits_.find(id); it != summary_waits_.end()) {
            // Too many summaries running: no summary this time rather than a failure.
            if (error.code != 322) {
                it->second->error = tws_error(error);
            }
            it->second->done = taken = true;
        } else if (auto it = pnl_streams_.find(id); it != pnl_streams_.end()) {
            it->second->end(tws_error(error));
            pnl_streams_.erase(it);
            taken = true;
        }
    }
    changed_.notify_all();
    return taken;
}

void Connection::route_order_error(const ErrorMessage& error) {
    const bool cancelled = error.code == 202;
    const bool refused = error.code == 10147 || error.code == 10148 || error.code == 161;
    if (cancelled || refused) {
        {
            std::lock_guard lock(mutex_);
            // The 202 that follows a Cancelled status belongs to the cancel that status ended,
            // not to a later cancel of the same order.
            const bool late = cancelled && confirmed_cancels_.erase(error.id) > 0;
            for (auto* wait : cancel_waits_) {
                if (!late && wait->order_id == error.id && !wait->done) {
                    wait->done = true;
                    wait->result.end = cancelled ? CancelEnd::Cancelled : CancelEnd::Refused;
                    wait->result.error = error;
                }
            }
        }
        changed_.notify_all();
    }
    push_order_event(error);
}

void Connection::push_order_event(const OrderEvent& event) {
    std::lock_guard lock(mutex_);
    if (!order_stream_taken_) {
        // Connecting can take long after the handshake (the snapshot requests): an order that
        // fills meanwhile must still reach the order stream once it starts.
        if (early_order_events_.size() < kMaxEarlyOrderEvents) {
            early_order_events_.push_back(event);
        }
        return;
    }
    // A queue whose push() returns false is removed here, which is how an ended order subscription
    // leaves the list. Early events are no longer kept once a first subscriber has come, even if
    // no queue is left.
    std::erase_if(order_streams_, [&](const auto& stream) { return !stream->push(event); });
}

void Connection::fail_request(int request_id, const CoreError& error) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = details_waits_.find(request_id); it != details_waits_.end()) {
            it->second->error = error;
            it->second->done = true;
        } else if (auto it = symbol_waits_.find(request_id); it != symbol_waits_.end()) {
            it->second->error = error;
            it->second->done = true;
        } else if (auto it = summary_waits_.find(request_id); it != summary_waits_.end()) {
            it->second->error = error;
            it->second->done = true;
        }
    }
    changed_.notify_all();
}

void Connection::end_all(CoreError reason) {
    {
        std::lock_guard lock(mutex_);
        // The first reason wins. A close() after a lost connection, for example, leaves the
        // original cause for close_reason() and later requests.
        if (closed_) {
            return;
        }
        closed_ = true;
        close_reason_ = fatal_error_ ? *fatal_error_ : std::move(reason);
        // Serves both the request slots and the cancel waits, as both have error and done. A slot
        // that is already done keeps its answer, even if its caller has not woken up yet.
        const auto end = [this](auto* slot) {
            if (slot && !slot->done) {
                slot->error = *close_reason_;
                slot->done = true;
            }
        };
        end(accounts_wait_);
        end(ids_wait_);
        end(positions_wait_);
        end(open_orders_wait_);
        for (auto& [id, slot] : details_waits_) {
            end(slot);
        }
        for (auto& [id, slot] : symbol_waits_) {
            end(slot);
        }
        for (auto& [id, slot] : summary_waits_) {
            end(slot);
        }
        for (auto* wait : cancel_waits_) {
            end(wait);
        }
        for (auto& [id, stream] : pnl_streams_) {
            stream->end(*close_reason_);
        }
        // With the map empty, a P&L subscription released later finds nothing to cancel in
        // cancel_pnl() and sends nothing.
        pnl_streams_.clear();
        for (auto& stream : order_streams_) {
            stream->end(*close_reason_);
        }
        order_streams_.clear();
        if (market_stream_) {
            market_stream_->end(*close_reason_);
        }
    }
    changed_.notify_all();
}

void Connection::log(std::string_view text) const {
    if (options_.on_log) {
        try {
            options_.on_log(text);
        } catch (...) {
            // A failing log sink must not end the reader.
        }
    }
}

// ---- caller side -----------------------------------------------------------------------

Result<void> Connection::send(std::string_view payload) {
    {
        // Released before write_mutex_ is taken. The wait below can last up to a second, and
        // holding mutex_ through it would stop the reader from delivering answers.
        std::lock_guard lock(mutex_);
        if (closed_) {
            return fail(*close_reason_);
        }
    }
    // Held through the wait and the write, so frames from different threads do not mix and the
    // window counts one send at a time.
    std::lock_guard lock(write_mutex_);
    // TWS disconnects clients that exceed 50 messages per second.
    auto now = std::chrono::steady_clock::now();
    while (!recent_sends_.empty() && now - recent_sends_.front() >= 1s) {
        recent_sends_.pop_front();
    }
    // Example: the window holds 40 sends, the oldest at 0.00 s, and another call comes at 0.30 s.
    // It sleeps until 1.00 s, drops the oldest entry and records its own time, which brings the
    // window back to 40.
    if (recent_sends_.size() >= kMaxMessagesPerSecond) {
        std::this_thread::sleep_until(recent_sends_.front() + 1s);
        recent_sends_.pop_front();
        now = std::chrono::steady_clock::now();
    }
    recent_sends_.push_back(now);
    return socket_->write_all(frame(payload));
}

int Connection::allocate_request_id() {
    int id = next_request_id_.fetch_add(1);
    while (id > kLastRequestId) {
        // Wrap around; an id still pending that long ago has long timed out.
        int expected = id + 1;
        next_request_id_.compare_exchange_strong(expected, kFirstRequestId + 1);
        id = kFirstRequestId;
    }
    return id;
}

// Raises the counter and never lowers it: at 50, a value of 45 changes nothing and 60 sets it to
// 60. A failed exchange reloads current, so an id taken by next_order_id() in between is
// respected.
void Connection::raise_order_id(int at_least) {
    int current = next_order_id_.load();
    while (current < at_least && !next_order_id_.compare_exchange_weak(current, at_least)) {
    }
}

// The common path of requests that collect rows. attach makes the slot visible to the reader and
// detach hides it again; both run under mutex_. Rows collected before an error or a timeout are
// dropped, not returned as a partial result.
template <class T, class Attach, class Detach>
Result<std::vector<T>> Connection::ask(const Result<std::string>& payload, std::string_view what,
                                       Attach attach, Detach detach) {
    if (!payload) {
        return fail(payload.error());
    }
    Collect<T> slot;
    {
        std::lock_guard lock(mutex_);
        // The check and the registration share one lock, so a close cannot slip between them:
        // either this sees closed_, or end_all() sees the slot and ends it.
        if (closed_) {
            return fail(*close_reason_);
        }
        // Registered before sending, because the answer can arrive before send() returns.
        attach(slot);
    }
    const auto sent = send(*payload);
    std::unique_lock lock(mutex_);
    if (sent) {
        // The timeout starts after the send, so time spent waiting for the rate limit does not
        // count. changed_ is shared by all waiting callers, hence the check of this slot's own
        // flag at each wake-up.
        changed_.wait_for(lock, options_.request_timeout, [&] { return slot.done; });
    }
    // Must run on each path past the registration, including a failed send, and before the lock is
    // released: the slot is a local variable, and the reader would otherwise write to it after
    // this function has returned.
    detach();
    if (!sent) {
        return fail(sent.error());
    }
    if (!slot.done) {
        return fail(timed_out(what, options_.request_timeout));
    }
    if (slot.error) {
        return fail(*slot.error);
    }
    return std::move(slot.items);
}

Result<std::vector<std::string>> Connection::request_managed_accounts() {
    // The answer carries no request id and there is one slot pointer, so a second caller waits
    // here until the first is finished.
    std::lock_guard serial(accounts_mutex_);
    return ask<std::string>(
        encode_req_managed_accts(), "the managed-accounts request",
        [this](auto& slot) { accounts_wait_ = &slot; }, [this] { accounts_wait_ = nullptr; });
}

Result<int> Connection::request_next_valid_id() {
    std::lock_guard serial(ids_mutex_);
    auto ids = ask<int>(
        encode_req_ids(), "the order-id request", [this](auto& slot) { ids_wait_ = &slot; },
        [this] { ids_wait_ = nullptr; });
    if (!ids) {
        return fail(ids.error());
    }
    // The list cannot be empty: on_next_valid_id() adds the id before it sets done, and a slot
    // ended in another way carries an error, which was returned above.
    return ids->front();
}

// Gives out each id once, also to concurrent callers. The counter is not turned back on failure,
// so after reaching the request-id range the following calls fail as well.
Result<int> Connection::next_order_id() {
    const int id = next_order_id_.fetch_add(1);
    if (id >= kFirstRequestId) {
        return fail(CoreError::configuration(
            fmt::format("order id {} would reach the request-id range", id)));
    }
    return id;
}

Result<std::vector<Position>> Connection::positions() {
    // Callers that arrive during the first request wait here and then usually answer from the
    // table it filled.
    std::lock_guard serial(positions_mutex_);
    {
        std::lock_guard lock(mutex_);
        if (positions_live_ && !closed_) {
            std::vector<Position> rows;
            rows.reserve(position_table_.size());
            for (const auto& [key, row] : position_table_) {
                rows.push_back(row);
            }
            return rows;
        }
    }
    // The request stays open after its end marker: TWS then reports every position a fill
    // moves, which keeps the table current without asking again.
    auto positions = ask<Position>(
        encode_req_positions(), "the positions request",
        [this](auto& slot) {
            // Runs under mutex_ in ask(), so the reader sees the new slot, the flags and the empty
            // table as one change. Clearing matters after a lost subscription, when old rows could
            // describe positions that no longer exist.
            positions_wait_ = &slot;
            positions_subscribed_ = true;
            positions_live_ = false;
            position_table_.clear();
        },
        [this] { positions_wait_ = nullptr; });
    if (!positions && is_connected()) {
        {
            std::lock_guard lock(mutex_);
            positions_subscribed_ = false;
            positions_live_ = false;
        }
        (void)send(encode_cancel_positions());  // a late answer must not leak into a retry
    }
    return positions;
}

Result<std::vector<OpenOrder>> Connection::collect_open_orders(const std::string& payload,
                                                               std::string_view what) {
    // Both open-order requests end with the same marker, so only one may run at a time.
    std::lock_guard serial(open_orders_mutex_);
    return ask<OpenOrder>(
        payload, what, [this](auto& slot) { open_orders_wait_ = &slot; },
        [this] { open_orders_wait_ = nullptr; });
}

Result<std::vector<OpenOrder>> Connection::open_orders() {
    return collect_open_orders(encode_req_open_orders(), "the open-orders request");
}

// This listing can contain orders of other clients, which is why on_open_order() compares the
// client id before it raises the order-id counter.
Result<std::vector<OpenOrder>> Connection::all_open_orders() {
    return collect_open_orders(encode_req_all_open_orders(), "the all-open-orders request");
}

// Success means that the message was written, not that TWS accepted the order. Acceptance, fills
// and errors arrive later through the order stream.
Result<void> Connection::place_order(int order_id, const Contract& contract, const Order& order) {
    auto payload = encode_place_order(server_version_, order_id, contract, order);
    if (!payload) {
        return fail(payload.error());
    }
    return send(*payload);
}

// Waits for a Cancelled status, a 202 or a refusal, whichever comes first. A timeout is not an
// error: the result is then returned as it was initialised, and the order's later news still
// reaches the order stream.
Result<CancelResult> Connection::cancel_order(int order_id) {
    CancelWait wait;
    wait.order_id = order_id;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return fail(*close_reason_);
        }
        // Registered before sending, as in ask(), so a quick answer is not missed. The list holds
        // the address of a local variable, so the removal below has to come before any return that
        // follows.
        cancel_waits_.push_back(&wait);
    }
    const auto sent = send(encode_cancel_order(order_id));
    std::unique_lock lock(mutex_);
    if (sent) {
        changed_.wait_for(lock, options_.cancel_timeout, [&] { return wait.done; });
    }
    cancel_waits_.remove(&wait);
    if (!sent) {
        return fail(sent.error());
    }
    // This field is set only by end_all(); a refusal from TWS is stored in wait.result.error
    // instead.
    if (wait.error) {
        wait.result.end = CancelEnd::Closed;  // sent, and no answer can come any more
    }
    return wait.result;
}

// Needs no serialising mutex, because the request id tells parallel calls apart. An empty list
// means that TWS knows no matching contract.
Result<std::vector<ContractDetails>> Connection::contract_details(const Contract& contract) {
    const int id = allocate_request_id();
    return ask<ContractDetails>(
        encode_req_contract_details(id, contract), "the contract-details request",
        [this, id](auto& slot) { details_waits_[id] = &slot; },
        [this, id] { details_waits_.erase(id); });
}

Result<std::vector<ContractDescription>> Connection::matching_symbols(std::string_view pattern) {
    const int id = allocate_request_id();
    return ask<ContractDescription>(
        encode_req_matching_symbols(id, pattern), "the symbol search",
        [this, id](auto& slot) { symbol_waits_[id] = &slot; },
        [this, id] { symbol_waits_.erase(id); });
}

Result<std::vector<AccountSummaryValue>> Connection::account_summary(std::string_view group,
                                                                     std::string_view tags) {
    // TWS allows two summaries at a time; one at a time keeps this client well inside that.
    std::lock_guard serial(summary_mutex_);
    const int id = allocate_request_id();
    auto rows = ask<AccountSummaryValue>(
        encode_req_account_summary(id, group, tags), "the account-summary request",
        [this, id](auto& slot) { summary_waits_[id] = &slot; },
        [this, id] { summary_waits_.erase(id); });
    // An account summary stays subscribed at TWS after its end marker, so it is cancelled after
    // success as well as after a timeout; otherwise it would keep using one of the allowed places.
    if (is_connected()) {
        (void)send(encode_cancel_account_summary(id));
    }
    return rows;
}

Result<Subscription<Pnl>> Connection::subscribe_pnl(std::string_view account,
                                                    std::string_view model_code) {
    const int id = allocate_request_id();
    auto payload = encode_req_pnl(id, account, model_code);
    if (!payload) {
        return fail(payload.error());
    }
    // Each P&L message is a whole snapshot: a reader that falls behind needs only the newest,
    // so a short backlog bounds memory under any message rate.
    auto queue = std::make_shared<detail::StreamQueue<Pnl>>(kPnlBacklog);
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return fail(*close_reason_);
        }
        // Registered before sending so the first snapshot is not lost; a failed send takes the
        // entry out again.
        pnl_streams_[id] = queue;
    }
    if (auto sent = send(*payload); !sent) {
        std::lock_guard lock(mutex_);
        pnl_streams_.erase(id);
        return fail(sent.error());
    }
    // A weak reference, so a subscription does not keep the connection alive. If the connection is
    // already gone, releasing the subscription does nothing.
    std::weak_ptr<Connection> weak = weak_from_this();
    return Subscription<Pnl>(std::move(queue), [weak, id] {
        if (auto connection = weak.lock()) {
            connection->cancel_pnl(id);
        }
    });
}

void Connection::cancel_pnl(int request_id) {
    {
        std::lock_guard lock(mutex_);
        // No entry means that an error or a close has already ended the stream, so there is
        // nothing to cancel. The lock ends with this block because send() takes mutex_ itself.
        if (pnl_streams_.erase(request_id) == 0 || closed_) {
            return;
        }
    }
    (void)send(encode_cancel_pnl(request_id));
}

Result<Subscription<OrderEvent>> Connection::subscribe_order_updates() {
    auto queue = std::make_shared<detail::StreamQueue<OrderEvent>>();
    // Held through the whole replay, so the reader cannot add a live event among the early ones
    // and the subscriber gets them in order of arrival. The early events go to the first
    // subscriber; a later one starts with what comes next.
    std::lock_guard lock(mutex_);
    if (closed_) {
        return fail(*close_reason_);
    }
    for (auto& event : early_order_events_) {
        queue->push(std::move(event));
    }
    early_order_events_.clear();
    early_order_events_.shrink_to_fit();
    order_stream_taken_ = true;
    order_streams_.push_back(queue);
    // No cancel action is given, since order news has no request of its own to withdraw.
    return Subscription<OrderEvent>(std::move(queue), {});
}

}  // namespace velquor::tws

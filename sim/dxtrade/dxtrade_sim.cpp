/*
 * Runs an HTTP and WebSocket server that plays a trading platform, with faults on demand. Requests
 * go through `on_request` to `endpoints`, and what they changed is queued as frames for the open
 * streams. Each stream has its own `serve_stream` call, which sends a greeting and then drains its
 * queue until the stream ends. Worker threads for quotes, market data, order bursts and churn feed
 * the same queues. One mutex guards this shared state, and `stop` ends the workers before the
 * server.
 */
#include "dxtrade_sim.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "gzip.hpp"
#include "http_server.hpp"
#include "order_book.hpp"
#include "rest_endpoints.hpp"
#include "stream_messages.hpp"
#include "trade_prints.hpp"

namespace velquor::dxsim {
namespace {

constexpr std::size_t kBookLevels = 12;

}  // namespace

// An answer made up in full: `on_request` sends it without passing the request to `endpoints`, so
// nothing in the simulated account changes.
Fault Fault::respond(unsigned status, std::string body, std::string content_type) {
    Fault fault;
    fault.kind = Kind::Respond;
    fault.status = status;
    fault.body = std::move(body);
    fault.content_type = std::move(content_type);
    return fault;
}

// The body is empty, so `compress` leaves this answer alone. An empty `set_cookie` adds no
// Set-Cookie header at all, rather than one with an empty value.
Fault Fault::redirect(std::string location, std::string set_cookie, unsigned status) {
    Fault fault = respond(status, {}, "text/plain");
    fault.headers.emplace_back("Location", std::move(location));
    if (!set_cookie.empty()) {
        fault.headers.emplace_back("Set-Cookie", std::move(set_cookie));
    }
    return fault;
}

// Delays the answer without replacing it: the request is handled and its changes are broadcast at
// once, and just the response waits for `duration`.
Fault Fault::stall_for(std::chrono::milliseconds duration) {
    Fault fault;
    fault.kind = Kind::Stall;
    fault.stall = duration;
    return fault;
}

// On a REST path the request is dropped before `endpoints` sees it, so an order sent this way is
// never placed, though the request is still recorded.
Fault Fault::close_connection() {
    Fault fault;
    fault.kind = Kind::Close;
    return fault;
}

// As with a closed connection, the request never reaches `endpoints`; the action carries the
// `endless_body` flag and no response.
Fault Fault::endless_body() {
    Fault fault;
    fault.kind = Kind::Endless;
    return fault;
}

// Holds the state and does the work behind the public class. `on_request`, `check_upgrade` and
// `serve_stream` are called by the server and take `mutex` themselves; the other methods expect
// the caller to hold it. The mutex is not recursive, so calling one of those three with it held
// would deadlock.
struct DxTradeSim::Impl {
    // Members are built in the order they are declared, so `options` has to stay above
    // `endpoints`, which is built from the member and not from the moved-from `o`.
    explicit Impl(SimOptions o) : options(std::move(o)), endpoints(options) {}

    // The outgoing frames of one open stream, filled by other threads.
    struct Peer {
        // Filled by `broadcast` and by the stream's own loop, emptied in one swap by that loop.
        // Frames are stored already framed or packed, ready to send.
        std::deque<std::string> frames;
        std::optional<std::pair<std::uint16_t, std::string>> close;  // asked to close with this
        bool stalled = false;  // sends nothing more, closes nothing
    };

    ServerAction on_request(const RecordedRequest& request);
    std::optional<SimResponse> check_upgrade(const RecordedRequest& request);
    void serve_stream(const RecordedRequest& request, WsChannel& channel);
    std::vector<std::string> initial_messages(int stream_index) const;
    std::optional<std::string> current_metrics() const;
    void broadcast(const std::string& frame);
    void push_changes(const std::vector<SimOrder>& orders_before,
                      const std::vector<SimPosition>& positions_before,
                      const std::optional<std::string>& account_before,
                      const std::map<std::string, std::string>& settings_before);
    void move_quotes();
    void stream_order_burst(std::unique_lock<std::mutex>& lock, std::size_t orders,
                            std::size_t versions);
    // New prices: the quotes go out, then the books, a print at each new mark, and the
    // orders they reach.
    void move_market(const std::vector<std::pair<std::string, double>>& marks);
    // The book of a depth-subscribed symbol goes out when it is new or its quote moved, or,
    // with `churn`, when its resting orders changed.
    void refresh_book(const SimInstrument& instrument, bool churn);
    // One beat of the market: books change now and then, and a few prints trade.
    void stream_market_data();
    const SimInstrument* instrument(const std::string& symbol) const;
    std::optional<Fault> take_fault(const std::string& path);
    void compress(const RecordedRequest& request, SimResponse& response) const;

    const SimOptions options;
    mutable std::mutex mutex;  // guards everything below
    RestEndpoints endpoints;
    std::vector<RecordedRequest> requests;
    // One fault per request path; setting another for the same path replaces it. See `take_fault`
    // for how long one lasts.
    std::map<std::string, Fault, std::less<>> faults;
    StreamFaults stream_faults;
    std::vector<std::string> destinations{"LOCATE-A", "LOCATE-B", "LOCATE-C"};
    RouteMap default_routes;
    // One id per stream in the order they began, so its size before an insert is also the index of
    // the next stream, which `initial_messages` relies on.
    std::vector<std::string> tracking_ids;
    std::vector<std::string> received;
    // Points at `Peer` objects on the stacks of running `serve_stream` calls. An entry is valid
    // just while the mutex is held, since the stream removes itself under the same mutex before
    // its `Peer` goes away.
    std::vector<Peer*> peers;
    // The fixed seed gives the same sequence of numbers in each run; which worker draws which
    // number still depends on how the threads interleave.
    std::mt19937_64 random{7};
    std::map<std::string, SimBook> books;  // the last book streamed per symbol

    std::condition_variable quotes_wake;
    // Ends all the workers, not just the quotes. It is never reset, so once `stop` has run the
    // start methods do nothing.
    bool quotes_stop = false;
    std::thread quotes;
    std::thread market_data;
    std::vector<std::thread> bursts;
    std::thread churn;
    StreamCounts counts;

    std::unique_ptr<HttpServer> server;  // last: stopped before the rest goes away
};

// Uses up one turn of the fault set for a path. With `times` at 2, the first call leaves 1 and the
// second reaches 0 and erases the entry, so the third finds nothing. A `times` of 0 or less is
// never counted down, and the fault stays until it is replaced or cleared.
std::optional<Fault> DxTradeSim::Impl::take_fault(const std::string& path) {
    const auto it = faults.find(path);
    if (it == faults.end()) {
        return std::nullopt;
    }
    // Copied before the entry may be erased, as `it` is invalid afterwards.
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) {
        faults.erase(it);
    }
    return fault;
}

// Compresses when the option is on, the body is not empty and the client's Accept-Encoding
// mentions gzip. A missing header counts as an empty one, so such a client gets plain text.
void DxTradeSim::Impl::compress(const RecordedRequest& request, SimResponse& response) const {
    if (!options.gzip_responses || response.body.empty() ||
        request.header("Accept-Encoding").value_or("").find("gzip") == std::string::npos) {
        return;
    }
    response.body = gzip_compress(response.body);
    response.headers.emplace_back("Content-Encoding", "gzip");
}

// Answers one REST request with the mutex held throughout, so requests are handled one at a time
// and no worker can change the market between the snapshots and the comparison. Frames caused by a
// request are queued before its response is returned.
ServerAction DxTradeSim::Impl::on_request(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    if (options.record_requests) {
        requests.push_back(request);
    }
    ServerAction action;
    const auto fault = take_fault(request.path());
    if (fault && fault->kind == Fault::Kind::Close) {
        return action;
    }
    if (fault && fault->kind == Fault::Kind::Endless) {
        action.endless_body = true;
        return action;
    }
    if (fault && fault->kind == Fault::Kind::Respond) {
        action.response =
            SimResponse{fault->status, {{"Content-Type", fault->content_type}}, fault->body};
        action.response->headers.insert(action.response->headers.end(), fault->headers.begin(),
                                        fault->headers.end());
    } else {
        // Copies, not references: `handle` changes the originals, and `push_changes` needs the old
        // values to find out what is new.
        const auto orders_before = endpoints.orders();
        const auto positions_before = endpoints.positions();
        const auto account_before = endpoints.current_account();
        const auto settings_before = endpoints.user_settings();
        action.response = endpoints.handle(request);
        push_changes(orders_before, positions_before, account_before, settings_before);
        // A subscription gets the market as it stands, as the platform does.
        if (request.path() == "/api/marketdata") {
            // Every quote now subscribed goes out, not just those this request added, and to all
            // streams. They are packed into one frame, and none is sent when nothing is
            // subscribed.
            std::vector<std::string> quotes;
            for (const auto& inst : endpoints.instruments()) {
                if (endpoints.quote_subscriptions().contains(inst.symbol)) {
                    quotes.push_back(
                        quote_message(inst.symbol, inst.bid(), inst.ask(), inst.price));
                }
            }
            if (!quotes.empty()) {
                broadcast(packed(quotes));
            }
        }
        if (request.path() == "/api/marketdepth") {
            // With its entry gone, `refresh_book` treats each symbol as new and sends the book
            // even if the quote has not moved.
            books.clear();  // every subscribed symbol gets its whole book again
            for (const auto& symbol : endpoints.depth_subscriptions()) {
                if (const SimInstrument* inst = instrument(symbol)) {
                    refresh_book(*inst, false);
                }
            }
        }
        // Close, Endless and Respond were dealt with above, so a fault that gets here is a stall.
        if (fault) {
            action.delay = fault->stall;
        }
    }
    // Runs for made-up answers too, so a `Respond` fault's body is compressed under the same
    // conditions as a real one.
    compress(request, *action.response);
    action.response->headers.emplace_back("Server", "dxtrade-sim");
    return action;
}

// Decides whether a WebSocket upgrade may go ahead; an empty result means no special answer. The
// order matters: a wrong path gets 404 first, then a `Respond` fault applies even to a client
// without a session, and only then is the session checked.
std::optional<SimResponse> DxTradeSim::Impl::check_upgrade(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    if (options.record_requests) {
        requests.push_back(request);
    }
    if (request.path() != "/client/connector") {
        return SimResponse{404, {{"Content-Type", "text/plain"}}, "No connector here"};
    }
    if (const auto fault = take_fault(request.path())) {
        if (fault->kind == Fault::Kind::Respond) {
            SimResponse response{fault->status, {{"Content-Type", fault->content_type}},
                                 fault->body};
            response.headers.insert(response.headers.end(), fault->headers.begin(),
                                    fault->headers.end());
            return response;
        }
    }
    if (!endpoints.has_session(request)) {
        return SimResponse{401, {{"Content-Type", "text/plain"}}, "Session is not authenticated"};
    }
    // 101 is the status of an accepted upgrade, so this response does not refuse the stream: it
    // carries a cookie along with the acceptance.
    if (!stream_faults.upgrade_set_cookie.empty()) {
        return SimResponse{101, {{"Set-Cookie", stream_faults.upgrade_set_cookie}}, ""};
    }
    return std::nullopt;
}

// Builds the greeting of a new stream. Metrics, positions and orders need a current account that
// exists; without one they are left out, while accounts, settings, routes and destinations are
// always there, so the result is never empty.
std::vector<std::string> DxTradeSim::Impl::initial_messages(int stream_index) const {
    const auto& current = endpoints.current_account();
    std::vector<std::string> out{accounts_message(endpoints.accounts(), current)};
    const auto account = current ? std::ranges::find(endpoints.accounts(), *current,
                                                     &SimAccount::id)
                                 : endpoints.accounts().end();
    if (account != endpoints.accounts().end()) {
        out.push_back(metrics_message(*account, endpoints.positions(), endpoints.instruments()));
        out.push_back(
            positions_message(account->id, endpoints.positions(), endpoints.instruments()));
        out.push_back(orders_message(account->id, endpoints.orders()));
    }
    out.push_back(user_settings_message(endpoints.user_settings()));
    out.push_back(default_routes_message(default_routes));
    // A negative `destination_streams` announces the list on every stream. With 2, the streams
    // with index 0 and 1 get it, and from the third on the message still goes out but with an
    // empty list.
    const bool announce = stream_faults.destination_streams < 0 ||
                          stream_index < stream_faults.destination_streams;
    out.push_back(destinations_message(announce ? destinations : std::vector<std::string>{}));
    return out;
}

// Empty when no account is selected or the selected id is not in the list; the caller then skips
// this round of metrics.
std::optional<std::string> DxTradeSim::Impl::current_metrics() const {
    const auto& current = endpoints.current_account();
    if (!current) {
        return std::nullopt;
    }
    const auto account = std::ranges::find(endpoints.accounts(), *current, &SimAccount::id);
    if (account == endpoints.accounts().end()) {
        return std::nullopt;
    }
    return metrics_message(*account, endpoints.positions(), endpoints.instruments());
}

// Lives as long as one stream. It snapshots the faults and greeting under the mutex, sends the
// greeting without it, then registers its `Peer` and loops: read, queue, send, check for a close.
// All sends happen outside the mutex, so a slow client holds up neither the requests nor the other
// streams.
void DxTradeSim::Impl::serve_stream(const RecordedRequest&, WsChannel& channel) {
    Peer peer;
    StreamFaults faults;
    std::vector<std::string> messages;
    const std::string tracking_id = random_uuid();
    {
        std::lock_guard lock(mutex);
        // The copy fixes the faults for this stream's whole life; a later `set_stream_faults`
        // affects streams opened after it.
        faults = stream_faults;
        messages = initial_messages(static_cast<int>(tracking_ids.size()));
        tracking_ids.push_back(tracking_id);
    }
    std::string text;
    // The client gets no frame at all, not even the tracking id, though the id is already
    // recorded. Reading goes on so that the client's close is noticed.
    if (faults.silent) {
        while (channel.read(text, std::chrono::milliseconds(100)) != WsChannel::ReadStatus::Closed) {
        }
        return;
    }
    // Goes out ahead of any account data, so a client has the id even when `close_before_accounts`
    // ends the stream right after. From here on a failed send clears `ok`, which skips the later
    // sends and the loop below.
    bool ok = channel.send_text("36|" + tracking_id + "|");
    const auto send_close = [&] {
        if (faults.cut_after_close) {
            channel.cut(faults.close_code, faults.close_reason);
        } else if (faults.close_keep_open) {
            channel.close_and_hold(faults.close_code, faults.close_reason);
        } else {
            channel.close(faults.close_code, faults.close_reason);
        }
    };
    if (faults.close_before_accounts) {
        send_close();
        return;
    }
    if (faults.malformed) {
        ok = ok && channel.send_text("14|{\"type\": broken") && channel.send_text("5|hello");
    }
    if (faults.pack_messages) {
        ok = ok && channel.send_text(packed(messages));
    } else {
        for (const auto& m : messages) {
            const std::string frame = framed(m);
            // Cuts the metrics frame in two and sends each half as a message of its own: a frame
            // of 101 characters goes out as 50 and then 51. The other messages stay whole.
            if (faults.split_message && m.find("\"ACCOUNT_METRICS\"") != std::string::npos) {
                ok = ok && channel.send_text(frame.substr(0, frame.size() / 2)) &&
                     channel.send_text(frame.substr(frame.size() / 2));
            } else {
                ok = ok && channel.send_text(frame);
            }
        }
    }
    if (ok && faults.stall_mid_frame.count() > 0) {
        // `messages` holds at least the accounts and destinations, so `back()` is valid; it
        // repeats the destinations message.
        ok = channel.send_stalled(framed(messages.back()), faults.stall_mid_frame);
    }
    if (ok && faults.oversized_message > 0) {
        ok = channel.send_text(std::string(faults.oversized_message, 'x'));
    }
    if (ok && faults.ping) {
        ok = channel.send_ping("sim-ping");
    }
    // A close code of 0 means the stream stays open. Otherwise it ends here, before it is
    // registered, so it never receives a broadcast.
    if (ok && faults.close_code != 0) {
        send_close();
        return;
    }
    {
        // From this point `broadcast` reaches the stream, behind the greeting, which has already
        // been sent.
        std::lock_guard lock(mutex);
        peers.push_back(&peer);
    }
    using Clock = std::chrono::steady_clock;
    const auto interval = options.metrics_interval;
    const bool periodic = interval.count() > 0 && !faults.go_silent;
    auto next_metrics = Clock::now() + interval;
    const auto heartbeat = options.heartbeat_interval;
    auto last_sent = Clock::now();
    while (ok) {
        // The short timeout is what gets queued frames out: `broadcast` wakes nobody, so on a
        // quiet stream a frame can wait for about 20 ms until this read returns.
        const auto status = channel.read(text, std::chrono::milliseconds(20));
        if (status == WsChannel::ReadStatus::Closed) {
            break;
        }
        std::deque<std::string> out;
        {
            std::lock_guard lock(mutex);
            // Skips the sending and the close check below as well, so a stalled stream ends when
            // the client closes it.
            if (peer.stalled) {
                continue;  // what the client sends is read and dropped
            }
            if (periodic && Clock::now() >= next_metrics) {
                // Counted from now and not from the missed time, so a late loop sends one metrics
                // message and does not catch up with several.
                next_metrics = Clock::now() + interval;
                if (auto metrics = current_metrics()) {
                    peer.frames.push_back(framed(*metrics));
                }
            }
            if (status == WsChannel::ReadStatus::Message) {
                received.push_back(text);
                // With exceptions turned off, text that is not JSON gives a discarded value, which
                // is not an object and fails the test below. The text has been recorded by then
                // all the same.
                const Json message = Json::parse(text, nullptr, false);
                if (message.is_object() && message.value("type", "") == "SAVE_USER_SETTINGS" &&
                    message.contains("body") && message["body"].is_object() &&
                    message["body"].contains("settings") &&
                    message["body"]["settings"].is_object()) {
                    for (const auto& [key, value] : message["body"]["settings"].items()) {
                        // Values that are not strings are skipped one by one; the rest of the
                        // message is still applied.
                        if (value.is_string()) {
                            endpoints.set_user_setting(key, value.get<std::string>());
                        }
                    }
                    // The saved settings go back just to the stream that sent them, as the full
                    // set and not the changed keys alone.
                    peer.frames.push_back(framed(user_settings_message(endpoints.user_settings())));
                }
            }
            // A heartbeat fills silence: it is queued when nothing else waits and nothing was sent
            // for the whole interval. With an interval of 1000 ms and a last frame at 400 ms, it
            // is due from 1400 ms.
            if (peer.frames.empty() && heartbeat.count() > 0 &&
                Clock::now() - last_sent >= heartbeat) {
                peer.frames.push_back(framed("X"));
            }
            // Takes the whole queue in one step, so the mutex is free during the sends and a burst
            // sees the queue as empty again.
            out.swap(peer.frames);
        }
        for (const auto& frame : out) {
            ok = ok && channel.send_text(frame);
            last_sent = Clock::now();
        }
        // Checked after this turn's frames are sent, so the close does not overtake them.
        std::optional<std::pair<std::uint16_t, std::string>> close;
        {
            std::lock_guard lock(mutex);
            close = peer.close;
        }
        if (ok && close) {
            channel.close(close->first, close->second);
            break;
        }
    }
    // The pointer has to leave `peers` before this function returns and destroys `peer`; otherwise
    // the next broadcast would write to a dead object.
    std::lock_guard lock(mutex);
    std::erase(peers, &peer);
}

// Queues the frame for each open stream that is not stalled, whatever it subscribed to;
// subscriptions belong to `endpoints`, not to a stream. Nothing is sent here.
void DxTradeSim::Impl::broadcast(const std::string& frame) {
    for (Peer* peer : peers) {
        if (!peer->stalled) {
            peer->frames.push_back(frame);
        }
    }
}

// Compares the state now with the caller's snapshots and broadcasts the differences: orders, then
// positions and metrics, then the account switch, then settings. Without open streams there is
// nobody to tell and the work is skipped.
void DxTradeSim::Impl::push_changes(const std::vector<SimOrder>& orders_before,
                                    const std::vector<SimPosition>& positions_before,
                                    const std::optional<std::string>& account_before,
                                    const std::map<std::string, std::string>& settings_before) {
    if (peers.empty()) {
        return;
    }
    std::set<std::string> touched;
    for (const auto& order : endpoints.orders()) {
        const auto old = std::ranges::find(orders_before, order.order_id, &SimOrder::order_id);
        // An order counts as changed by its status alone; a new price or quantity under the same
        // status sends nothing.
        if (old != orders_before.end() && old->status == order.status) {
            continue;
        }
        // An order that is already past WORKING when first seen, such as one filled at once, is
        // shown as WORKING first, so the client sees both steps of its life.
        if (old == orders_before.end() && order.status != "WORKING") {
            SimOrder working = order;
            working.status = "WORKING";
            broadcast(framed(orders_message(order.account, {working})));
        }
        broadcast(framed(orders_message(order.account, {order})));
        touched.insert(order.account);
    }
    const auto& positions = endpoints.positions();
    // The lists are compared entry by entry on code and quantity, so a mere price move is no
    // change. The size test is a quick way out before that.
    const bool positions_changed =
        positions.size() != positions_before.size() ||
        !std::ranges::equal(positions, positions_before, [](const auto& a, const auto& b) {
            return a.code == b.code && a.quantity == b.quantity;
        });
    for (const auto& account : endpoints.accounts()) {
        // An account gets new metrics when one of its orders changed. Changed positions refresh
        // positions and metrics for all accounts.
        if (!touched.contains(account.id) && !positions_changed) {
            continue;
        }
        if (positions_changed) {
            broadcast(framed(positions_message(account.id, positions, endpoints.instruments())));
        }
        broadcast(framed(metrics_message(account, positions, endpoints.instruments())));
    }
    // A switch is announced when there is a current account and it differs from before; going from
    // an account to none sends nothing.
    if (endpoints.current_account() && endpoints.current_account() != account_before) {
        broadcast(framed(switched_message(*endpoints.current_account())));
    }
    if (endpoints.user_settings() != settings_before) {
        broadcast(framed(user_settings_message(endpoints.user_settings())));
    }
}

// Moves each subscribed symbol by a random number of ticks. The new prices are collected first and
// applied together by `move_market`, so they go out in one packed frame.
void DxTradeSim::Impl::move_quotes() {
    std::vector<std::pair<std::string, double>> marks;
    for (const auto& symbol : endpoints.quote_subscriptions()) {
        for (const auto& inst : endpoints.instruments()) {
            if (inst.symbol == symbol) {
                // `random() % 5` gives 0 to 4, so the step runs from -2 to +2 ticks. With a tick
                // of 0.01, a draw of 4 gives 0.04 - 0.02 = +0.02, and a draw of 2 leaves the price
                // as it is. The `max` below keeps the price at one tick or more.
                const double step = inst.tick_size * static_cast<double>(random() % 5) -
                                    2 * inst.tick_size;
                marks.emplace_back(symbol, std::max(inst.tick_size, inst.price + step));
            }
        }
    }
    move_market(marks);
}

// Runs on a thread of its own with `mutex` held by `lock`, which it lets go while a stream is
// behind, so a long burst never piles up in memory.
void DxTradeSim::Impl::stream_order_burst(std::unique_lock<std::mutex>& lock,
                                          std::size_t orders, std::size_t versions) {
    constexpr std::size_t max_waiting_frames = 256;
    const auto account = endpoints.current_account();
    if (!account) {
        return;
    }
    // True while at least one stream has 256 or more frames waiting. A stalled stream never
    // counts, since its queue was cleared and gets nothing more, so it cannot block the burst.
    const auto behind = [this] {
        return std::ranges::any_of(peers, [](const Peer* peer) {
            return peer->frames.size() >= max_waiting_frames;
        });
    };
    std::size_t version = 1;
    while (version <= versions && !quotes_stop) {
        if (behind()) {
            // Waiting releases the mutex, which lets the streams drain their queues. `stop`
            // notifies the same condition, and the loop then sees `quotes_stop`.
            quotes_wake.wait_for(lock, std::chrono::milliseconds(1));
            continue;
        }
        // Each version repeats the same order ids with a new limit price: version 1 is at 100.01,
        // version 250 at 102.50. These orders exist just in the frames; they are not added to
        // `endpoints`, so `orders()` does not list them.
        std::vector<SimOrder> burst;
        for (std::size_t i = 1; i <= orders; ++i) {
            SimOrder order;
            order.order_id = "BURST-" + std::to_string(i);
            order.chain_id = order.order_id;
            order.account = *account;
            order.symbol = "AAPL";
            order.side = "BUY";
            order.type = "LIMIT";
            order.time_in_force = "GTC";
            order.quantity = 100;
            order.limit_price = 100 + static_cast<double>(version) / 100;
            order.status = "WORKING";
            order.position_effect = "OPENING";
            burst.push_back(std::move(order));
        }
        broadcast(framed(orders_message(*account, burst, static_cast<std::int64_t>(version))));
        ++version;
    }
}

// Works in two passes: all prices are set and the quotes sent first, and then come books and
// prints, so nothing is sent from a half-moved market. Fills come last, so a client sees the price
// before the fill it caused.
void DxTradeSim::Impl::move_market(const std::vector<std::pair<std::string, double>>& marks) {
    const auto orders_before = endpoints.orders();
    const auto positions_before = endpoints.positions();
    std::vector<std::string> quotes;
    for (const auto& [symbol, mark] : marks) {
        endpoints.set_price(symbol, mark);
        const SimInstrument* inst = instrument(symbol);
        if (inst != nullptr && endpoints.quote_subscriptions().contains(symbol)) {
            quotes.push_back(quote_message(symbol, inst->bid(), inst->ask(), inst->price));
        }
    }
    if (!quotes.empty()) {
        broadcast(packed(quotes));
        // Counts each quote once, however many streams are open, and not at all when none is.
        if (!peers.empty()) {
            counts.quotes += quotes.size();
        }
    }
    for (const auto& [symbol, mark] : marks) {
        const SimInstrument* inst = instrument(symbol);
        if (inst == nullptr) {
            continue;
        }
        if (endpoints.depth_subscriptions().contains(symbol)) {
            refresh_book(*inst, false);
        }
        if (endpoints.time_and_sale_subscriptions().contains(symbol)) {
            broadcast(framed(time_and_sale_message(symbol, {print_at(inst->price, now_ms())})));
        }
    }
    endpoints.fill_reached_orders();
    // The account and settings cannot have changed here, so their present values stand in as the
    // old ones and compare equal; just orders, positions and metrics can go out.
    push_changes(orders_before, positions_before, endpoints.current_account(),
                 endpoints.user_settings());
}

// Null for an unknown symbol. The pointer leads into the list held by `endpoints`, so it is for
// use while the mutex is held and not to be kept.
const SimInstrument* DxTradeSim::Impl::instrument(const std::string& symbol) const {
    const auto& instruments = endpoints.instruments();
    const auto it = std::ranges::find(instruments, symbol, &SimInstrument::symbol);
    return it == instruments.end() ? nullptr : &*it;
}

void DxTradeSim::Impl::refresh_book(const SimInstrument& instrument, bool churn) {
    auto [entry, fresh] = books.try_emplace(instrument.symbol);
    SimBook& book = entry->second;
    // The first level of each side is compared with the instrument's quote. The empty tests come
    // first because `front()` on an empty side is undefined; an empty side counts as moved.
    const bool moved = book.bids.empty() || book.asks.empty() ||
                       book.bids.front().price != instrument.bid() ||
                       book.asks.front().price != instrument.ask();
    const SimBook before = book;
    // A moved quote builds a whole new book; churn changes the existing one and applies just when
    // the quote stood still.
    if (fresh || moved) {
        book = book_around(instrument, kBookLevels, random);
    } else if (churn) {
        churn_book(book, random);
    }
    // A new book is always sent, even if it equals the empty one it replaced; a later one is sent
    // only if it differs from the last.
    if (fresh || book != before) {
        broadcast(framed(ladder_message(instrument.symbol, book)));
    }
}

void DxTradeSim::Impl::stream_market_data() {
    for (const auto& symbol : endpoints.depth_subscriptions()) {
        if (const SimInstrument* inst = instrument(symbol)) {
            // Asks for churn on about half the beats; a moved quote refreshes the book either way.
            refresh_book(*inst, random() % 2 == 0);
        }
    }
    for (const auto& symbol : endpoints.time_and_sale_subscriptions()) {
        const SimInstrument* inst = instrument(symbol);
        std::vector<SimPrint> prints;
        // Draws 0, 1 or 2 prints. An unknown symbol gets none, and no message goes out without a
        // print.
        for (auto n = random() % 3; inst != nullptr && n > 0; --n) {
            prints.push_back(next_print(*inst, now_ms(), random));
        }
        if (!prints.empty()) {
            broadcast(framed(time_and_sale_message(symbol, prints)));
        }
    }
}

DxTradeSim::DxTradeSim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DxTradeSim::~DxTradeSim() {
    stop();
}

// Returns the server's error text if it cannot start. The handlers hold a raw pointer to the
// `Impl`, which stays valid because moving the `unique_ptr` into the new object does not move the
// `Impl` itself.
std::expected<std::unique_ptr<DxTradeSim>, std::string> DxTradeSim::start(SimOptions options) {
    auto impl = std::make_unique<Impl>(std::move(options));
    Impl* raw = impl.get();
    auto server = HttpServer::start(
        raw->options.host, raw->options.port, raw->options.tls,
        [raw](const RecordedRequest& request) { return raw->on_request(request); },
        [raw](const RecordedRequest& request) { return raw->check_upgrade(request); },
        [raw](const RecordedRequest& request, WsChannel& channel) {
            raw->serve_stream(request, channel);
        });
    if (!server) {
        return std::unexpected(server.error());
    }
    // Handlers may already be running on other threads by now, so none of them may use
    // `impl->server`.
    impl->server = std::move(*server);
    return std::unique_ptr<DxTradeSim>(new DxTradeSim(std::move(impl)));
}

void DxTradeSim::stop() {
    if (!impl_) {
        return;
    }
    {
        // The flag is set under the mutex so that a worker cannot test it, find it false and then
        // miss the notification as it goes to sleep.
        std::lock_guard lock(impl_->mutex);
        impl_->quotes_stop = true;
    }
    impl_->quotes_wake.notify_all();
    // The joins run without the mutex, because a worker has to take it again to leave its wait.
    // The thread members can be read without it, as no start method creates a thread once
    // `quotes_stop` is set.
    if (impl_->quotes.joinable()) {
        impl_->quotes.join();
    }
    if (impl_->market_data.joinable()) {
        impl_->market_data.join();
    }
    for (auto& burst : impl_->bursts) {
        burst.join();
    }
    impl_->bursts.clear();
    if (impl_->churn.joinable()) {
        impl_->churn.join();
    }
    if (impl_->server) {
        impl_->server->stop();
    }
}

// Leaves a request with each stream open now; its own thread closes it after sending that turn's
// frames. Streams opened later are unaffected, and stalled ones stay open.
void DxTradeSim::close_streams(std::uint16_t code, std::string reason) {
    std::lock_guard lock(impl_->mutex);
    for (auto* peer : impl_->peers) {
        peer->close = std::make_pair(code, reason);
    }
}

// Drops what is queued and silences the streams open now, with no way back; their connections stay
// up. Streams opened later work normally.
void DxTradeSim::stall_streams() {
    std::lock_guard lock(impl_->mutex);
    for (auto* peer : impl_->peers) {
        peer->stalled = true;
        peer->frames.clear();
    }
}

// Returns at once, as the burst runs on its own thread, which first waits for the mutex held here.
// Several bursts can run side by side; finished threads stay in `bursts` until `stop` joins them.
void DxTradeSim::push_order_burst(std::size_t orders, std::size_t versions) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->quotes_stop) {
        return;
    }
    Impl* raw = impl_.get();
    impl_->bursts.emplace_back([raw, orders, versions] {
        std::unique_lock lock(raw->mutex);
        raw->stream_order_burst(lock, orders, versions);
    });
}

// A second call does nothing, so the first interval stays in force.
void DxTradeSim::start_quotes(std::chrono::milliseconds interval) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->quotes.joinable() || impl_->quotes_stop) {
        return;
    }
    Impl* raw = impl_.get();
    impl_->quotes = std::thread([raw, interval] {
        std::unique_lock lock(raw->mutex);
        // The wait gives back the value of `quotes_stop`: false on a timeout, which runs a step,
        // and true on a stop, which ends the thread. The mutex is free during the wait and held
        // during the step.
        while (!raw->quotes_wake.wait_for(lock, interval, [raw] { return raw->quotes_stop; })) {
            raw->move_quotes();
        }
    });
}

void DxTradeSim::start_market_data(std::chrono::milliseconds interval) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->market_data.joinable() || impl_->quotes_stop) {
        return;
    }
    Impl* raw = impl_.get();
    impl_->market_data = std::thread([raw, interval] {
        std::unique_lock lock(raw->mutex);
        while (!raw->quotes_wake.wait_for(lock, interval, [raw] { return raw->quotes_stop; })) {
            raw->stream_market_data();
        }
    });
}

// Sends `per_second` order versions a second, going round the `chains` slots in turn: 3 chains
// give slots 0, 1, 2, 0 and so on. A rate of 0 or less, or no chains, starts nothing, which also
// keeps the division and the modulo below from dividing by zero.
void DxTradeSim::start_order_churn(double per_second, std::size_t chains) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->churn.joinable() || impl_->quotes_stop || per_second <= 0 || chains == 0) {
        return;
    }
    Impl* raw = impl_.get();
    // A rate of 4 per second gives 1.0 / 4 = 0.25 s between steps.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / per_second));
    impl_->churn = std::thread([raw, period, chains] {
        std::unique_lock lock(raw->mutex);
        // Steps are due on a fixed grid, so the rate holds however long a step takes.
        auto due = std::chrono::steady_clock::now() + period;
        for (std::size_t slot = 0;
             !raw->quotes_wake.wait_until(lock, due, [raw] { return raw->quotes_stop; });
             slot = (slot + 1) % chains, due += period) {
            // A step that yields no order sends nothing and is not counted, but its slot and time
            // are used up.
            if (const auto order = raw->endpoints.churn_step(slot)) {
                raw->broadcast(framed(orders_message(order->account, {*order})));
                if (!raw->peers.empty()) {
                    ++raw->counts.churn_versions;
                }
            }
        }
    });
}

StreamCounts DxTradeSim::counts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->counts;
}

// Goes the same way as a random quote move, so it can fill orders; their frames are queued before
// this returns.
void DxTradeSim::set_price(const std::string& symbol, double mark) {
    std::lock_guard lock(impl_->mutex);
    impl_->move_market({{symbol, mark}});
}

void DxTradeSim::set_stream_faults(StreamFaults faults) {
    std::lock_guard lock(impl_->mutex);
    impl_->stream_faults = std::move(faults);
}

// The list is part of a stream's greeting, so streams already open are not told.
void DxTradeSim::set_short_locate_destinations(std::vector<std::string> codes) {
    std::lock_guard lock(impl_->mutex);
    impl_->destinations = std::move(codes);
}

void DxTradeSim::set_default_routes(
    std::map<std::string, std::map<std::string, std::string>> routes) {
    std::lock_guard lock(impl_->mutex);
    impl_->default_routes = std::move(routes);
}

// Stores the value without a broadcast; a stream sees it in the next settings message sent for
// another reason, or in its greeting.
void DxTradeSim::set_user_setting(std::string key, std::string value) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpoints.set_user_setting(key, value);
}

// Like the other getters that return by value, this copies under the mutex, so the caller can go
// through the result while the simulator keeps running.
std::vector<std::string> DxTradeSim::stream_tracking_ids() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tracking_ids;
}

std::vector<std::string> DxTradeSim::stream_messages_received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::uint16_t DxTradeSim::port() const {
    return impl_->server->port();
}

// Takes the port from the running server and not from the options.
std::string DxTradeSim::base_url() const {
    return (impl_->options.tls ? "https://" : "http://") + impl_->options.host + ":" +
           std::to_string(port());
}

const std::string& DxTradeSim::csrf_token() const {
    return impl_->endpoints.csrf_token();
}

std::size_t DxTradeSim::accepted_connections() const {
    return impl_->server->accepted_connections();
}

std::vector<std::string> DxTradeSim::issued_cookie_values() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.issued_cookie_values();
}

std::vector<RecordedRequest> DxTradeSim::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

// Matches the whole path exactly and keeps the order of arrival. Stream upgrades are included;
// with `record_requests` off the result is empty.
std::vector<RecordedRequest> DxTradeSim::requests_to(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& request : impl_->requests) {
        if (request.path() == path) {
            out.push_back(request);
        }
    }
    return out;
}

void DxTradeSim::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// Replaces a fault already set for the path, along with what was left of its count. The path
// `/client/connector` is looked up by `check_upgrade`, the REST paths by `on_request`.
void DxTradeSim::set_fault(std::string path, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.insert_or_assign(std::move(path), std::move(fault));
}

void DxTradeSim::clear_faults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void DxTradeSim::add_account(SimAccount account) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpoints.add_account(std::move(account));
}

void DxTradeSim::add_instrument(SimInstrument instrument) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpoints.add_instrument(std::move(instrument));
}

// Sends nothing to open streams by itself; the position shows in the next positions or metrics
// message that is built.
void DxTradeSim::add_position(SimPosition position) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpoints.add_position(std::move(position));
}

std::vector<SimOrder> DxTradeSim::orders() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.orders();
}

std::vector<SimPosition> DxTradeSim::positions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.positions();
}

std::vector<SimLocate> DxTradeSim::locates() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.locates();
}

std::set<std::string> DxTradeSim::quote_subscriptions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.quote_subscriptions();
}

std::set<std::string> DxTradeSim::depth_subscriptions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.depth_subscriptions();
}

std::set<std::string> DxTradeSim::time_and_sale_subscriptions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.time_and_sale_subscriptions();
}

std::map<std::string, std::string> DxTradeSim::user_settings() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.user_settings();
}

std::optional<std::string> DxTradeSim::current_account() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.current_account();
}

}  // namespace velquor::dxsim

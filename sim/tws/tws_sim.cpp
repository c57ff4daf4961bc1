/*
 * Runs the simulator's server side: one thread accepts connections, an optional second one moves
 * the quotes, and each connection gets a Session. The world, the session list and the request
 * counts are used under `mutex`, while `listen_mutex` covers the listening socket, the wake pipe
 * and the port. Shutdown has a fixed order: the acceptor ends first so that no session can be
 * added, then the quote timer, then the sessions, and the wake pipe is closed last. Threads are
 * joined with neither of those two locks held, because the acceptor and the timer take them.
 */
#include "tws/tws_sim.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tws/server_state.hpp"

namespace velquor::sim {

namespace {

// Accepts until a byte arrives in the wake pipe, the listener is gone or poll fails. Each new
// connection is also the occasion to clear out sessions that have finished.
void accept_loop(TwsSim::Impl& sim) {
    for (;;) {
        int listen_fd = -1;
        {
            std::lock_guard lock(sim.listen_mutex);
            listen_fd = sim.listen_fd;
        }
        if (listen_fd < 0 || sim.stopping) {
            return;
        }
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {sim.wake_read, POLLIN, 0}};
        // A signal interrupts poll with EINTR and leaves both revents at 0, so the loop falls
        // through to the next round.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // The byte is left unread, so the pipe stays readable and the request to leave cannot be
        // lost.
        if (fds[1].revents != 0) {
            return;  // stop() or refuse_connections()
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Sends small messages at once instead of letting TCP hold them back to merge them.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto session = std::make_shared<Session>(sim, fd);
        std::vector<std::shared_ptr<Session>> finished;
        {
            std::lock_guard lock(sim.mutex);
            // Finished sessions are only moved out under the lock and joined after it is released,
            // so a slow join does not hold up the rest of the simulator.
            std::erase_if(sim.sessions, [&](const auto& s) {
                if (s->finished()) {
                    finished.push_back(s);
                    return true;
                }
                return false;
            });
            sim.sessions.push_back(session);
        }
        for (auto& s : finished) {
            s->join();
        }
        // Started after it is listed, so drop_connections() can already reach it.
        session->start();
    }
}

// Moves the watched quotes every quote interval, for every connection at once.
void quote_timer(TwsSim::Impl& sim) {
    std::unique_lock lock(sim.mutex);
    // The wait gives up the mutex and takes it back before returning. It yields false when the
    // interval ran out, which means another step, and true once `stopping` is set.
    while (!sim.market_wake.wait_for(lock, sim.options.quote_interval,
                                     [&sim] { return sim.stopping.load(); })) {
        sim.feed.step(sim.world.listings, unix_now());
        trigger_stops(sim);
    }
}

// `stopping` must be set before this is called, or the join would wait forever. With a quote
// interval of 0 there is no thread and the join is skipped.
void stop_quote_timer(TwsSim::Impl& sim) {
    {
        // Taken so the timer is either waiting or sees `stopping` before its next wait.
        std::lock_guard lock(sim.mutex);
    }
    sim.market_wake.notify_all();
    if (sim.market.joinable()) {
        sim.market.join();
    }
}

// Shared by refuse_connections() and stop(), and harmless to repeat: the second call finds no
// joinable acceptor and a descriptor of -1. `control_mutex` keeps two callers from joining the
// same thread at once.
void close_listener(TwsSim::Impl& sim) {
    std::lock_guard control(sim.control_mutex);
    {
        std::lock_guard lock(sim.listen_mutex);
        if (sim.wake_write >= 0) {
            const char byte = 1;
            (void)::write(sim.wake_write, &byte, 1);
        }
    }
    // The acceptor polls listen_fd, so it is closed only once the acceptor has left.
    if (sim.acceptor.joinable()) {
        // `listen_mutex` is free here because the acceptor takes it at the top of each round and
        // could not leave otherwise.
        sim.acceptor.join();
    }
    std::lock_guard lock(sim.listen_mutex);
    if (sim.listen_fd >= 0) {
        ::close(sim.listen_fd);
        sim.listen_fd = -1;
    }
}

}  // namespace

TwsSim::TwsSim(TwsSimOptions options) : impl_(std::make_unique<Impl>(options)) {}

TwsSim::~TwsSim() { stop(); }

bool TwsSim::start() {
    auto& sim = *impl_;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a fixed port be bound again while old connections on it are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(sim.options.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        std::lock_guard lock(sim.mutex);
        sim.last_error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    // With port 0 the system chose the number during bind, so the real one is read back from the
    // socket.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    {
        std::lock_guard lock(sim.listen_mutex);
        sim.listen_fd = fd;
        sim.wake_read = wake[0];
        sim.wake_write = wake[1];
        sim.port = ntohs(address.sin_port);
    }
    // The descriptors are stored before the thread starts, since the loop returns at once if it
    // finds listen_fd negative.
    sim.acceptor = std::thread([&sim] { accept_loop(sim); });
    if (sim.options.quote_interval.count() > 0) {
        sim.market = std::thread([&sim] { quote_timer(sim); });
    }
    return true;
}

// The number is kept after the listener closes, so a test can still dial it and see the refusal.
std::uint16_t TwsSim::port() const {
    std::lock_guard lock(impl_->listen_mutex);
    return impl_->port;
}

void TwsSim::stop() {
    auto& sim = *impl_;
    // The exchange lets one caller do the teardown; later calls, the destructor's included, return
    // at once.
    if (sim.stopping.exchange(true)) {
        return;
    }
    close_listener(sim);
    stop_quote_timer(sim);
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(sim.mutex);
        sessions.swap(sim.sessions);
    }
    // All sessions are told to shut before the first join, so they wind down side by side rather
    // than one after another.
    for (auto& s : sessions) {
        s->shut();
    }
    for (auto& s : sessions) {
        s->join();
    }
    std::lock_guard lock(sim.listen_mutex);
    for (int* fd : {&sim.wake_read, &sim.wake_write}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

std::string TwsSim::last_error() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->last_error;
}

void TwsSim::refuse_connections() { close_listener(*impl_); }

void TwsSim::set_close_on_accept(bool on) { impl_->close_on_accept = on; }

void TwsSim::set_reset_during_handshake(bool on) { impl_->reset_during_handshake = on; }

void TwsSim::set_fill_report_delay(std::chrono::milliseconds delay) {
    impl_->fill_report_delay_ms = delay.count();
}

void TwsSim::set_stall(RequestKind kind, bool on) {
    std::lock_guard lock(impl_->mutex);
    if (on) {
        impl_->stalled.insert(kind);
    } else {
        impl_->stalled.erase(kind);
    }
}

void TwsSim::set_drop_on(std::optional<RequestKind> kind) {
    std::lock_guard lock(impl_->mutex);
    impl_->drop_on = kind;
}

void TwsSim::set_summary_cancel_keeps_slot(bool on) { impl_->summary_cancel_keeps_slot = on; }

void TwsSim::set_read_only(bool on) { impl_->read_only = on; }

void TwsSim::set_reject_orders(std::optional<std::string> reason) {
    std::lock_guard lock(impl_->mutex);
    impl_->reject_reason = std::move(reason);
}

// The sessions stay in the list after this; the next accept removes those that have finished, or
// stop() takes them all.
void TwsSim::drop_connections() {
    std::lock_guard lock(impl_->mutex);
    for (auto& s : impl_->sessions) {
        s->shut();
    }
}

void TwsSim::set_market_data(MarketDataEntitlement entitlement) {
    impl_->market_data = entitlement;
}

void TwsSim::set_depth_available(bool on) { impl_->depth_available = on; }

bool TwsSim::set_price(std::string_view symbol, double price) {
    auto& sim = *impl_;
    std::lock_guard lock(sim.mutex);
    auto* listing = sim.world.find_symbol(symbol);
    if (!listing || price <= 0) {
        return false;
    }
    const long long now = unix_now();
    // The price is converted to ticks first. Publishing and triggering stops happen under one
    // lock, so no request handled under it sees the new price with its stops still pending.
    sim.feed.publish(*listing, jump(listing->quote, listing->quote.ticks(price), now), now);
    trigger_stops(sim);
    return true;
}

void TwsSim::step_quotes() {
    std::lock_guard lock(impl_->mutex);
    impl_->feed.step(impl_->world.listings, unix_now());
    trigger_stops(*impl_);
}

int TwsSim::request_count(RequestKind kind) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->counts.find(kind);
    return it == impl_->counts.end() ? 0 : it->second;
}

// The mutex is released while waiting, so requests can still be counted. The count is cumulative,
// so requests that arrived before the call satisfy it too.
bool TwsSim::wait_for_requests(RequestKind kind, int count,
                               std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->counted.wait_for(lock, timeout, [&] {
        const auto it = impl_->counts.find(kind);
        return it != impl_->counts.end() && it->second >= count;
    });
}

// Counts the registered client ids rather than `sessions`, which also holds connections still in
// the handshake and finished ones not yet removed.
int TwsSim::session_count() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->client_ids.size());
}

}  // namespace velquor::sim

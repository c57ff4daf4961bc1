/*
 * Opens TCP connections and wraps the descriptor as a Socket. connect_tcp resolves the host and
 * tries its addresses in order until one connects; for each, connect_one starts a non-blocking
 * connect, lets wait_connected wait for the outcome, and restores blocking mode. FdGuard owns the
 * descriptor during this setup and PosixSocket afterwards. Failed system calls are turned into
 * error texts by os_error.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "ibkr/tws/socket.hpp"

namespace velquor::tws {

namespace {

// The code is a parameter rather than read from errno because wait_connected gets its code from
// SO_ERROR.
CoreError os_error(std::string_view what, int errnum) {
    // Callers search failure texts for these words, whatever the system's own wording.
    if (errnum == ECONNRESET) {
        what = "connection reset by TWS";
    } else if (errnum == EPIPE) {
        what = "connection reset by TWS (broken pipe)";
    }
    return CoreError::configuration(fmt::format("{}: {}", what, os_error_text(errnum)));
}

// Owns one descriptor; its owner joins every thread that uses it before destroying it.
class PosixSocket final : public Socket {
public:
    explicit PosixSocket(int fd) : fd_(fd) {}
    ~PosixSocket() override { ::close(fd_); }
    // A copy would close the same descriptor twice, and by then the number could belong to another
    // open file.
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;

    Result<void> write_all(std::span<const char> bytes) override {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // send() may take only part of the data, so the loop continues from `sent`.
            // MSG_NOSIGNAL makes a closed connection return EPIPE instead of raising SIGPIPE,
            // which by default ends the process.
            const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // A peer that stops reading ends up here with EAGAIN once the send limit from
                // connect_one runs out. Part of the bytes may already be out, so sending the same
                // frame again on this connection would break the framing.
                return fail(os_error("write to TWS failed", errno));
            }
            sent += static_cast<std::size_t>(n);
        }
        return {};
    }

    Result<std::size_t> read_some(std::span<char> into,
                                  std::optional<std::chrono::milliseconds> timeout) override {
        for (;;) {
            if (timeout) {
                pollfd pfd{fd_, POLLIN, 0};
                // A hang-up or socket error also wakes poll(); the recv() below then reports it.
                const int ready = ::poll(&pfd, 1, static_cast<int>(timeout->count()));
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                if (ready < 0) {
                    return fail(os_error("read from TWS failed", errno));
                }
                if (ready == 0) {
                    return fail(CoreError::configuration(fmt::format(
                        "read from TWS timed out after {} ms", timeout->count())));
                }
            }
            const auto n = ::recv(fd_, into.data(), into.size(), 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return fail(os_error("read from TWS failed", errno));
            }
            // 0 is passed on as the end of the stream. `into` must not be empty, since a
            // zero-length recv() would return 0 as well.
            return static_cast<std::size_t>(n);
        }
    }

    // Wakes a blocked reader but keeps the descriptor open until the destructor, so its number
    // cannot be reused while another thread still holds it.
    void shutdown() override { ::shutdown(fd_, SHUT_RDWR); }

private:
    int fd_;
};

// Closes the descriptor unless ownership was handed on.
struct FdGuard {
    // -1 means there is nothing to close, which covers both a failed socket() and a descriptor
    // given away by release().
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int release() { return std::exchange(fd, -1); }
};

Result<void> wait_connected(int fd, std::chrono::milliseconds timeout) {
    pollfd pfd{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return fail(os_error("connect failed", errno));
    }
    if (ready == 0) {
        return fail(CoreError::configuration(
            fmt::format("connect timed out after {} ms", timeout.count())));
    }
    // Writable only means the attempt is over. A refused connection wakes poll() too, and SO_ERROR
    // holds the real outcome.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        return fail(os_error("connect failed", error));
    }
    return {};
}

Result<int> connect_one(const addrinfo& address, std::chrono::milliseconds timeout) {
    FdGuard guard{::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC,
                           address.ai_protocol)};
    if (guard.fd < 0) {
        return fail(os_error("socket failed", errno));
    }
    // Non-blocking mode lets connect() return at once with EINPROGRESS so that the timeout can
    // apply. The old flags are restored afterwards because write_all and read_some treat EAGAIN as
    // a failure.
    const int flags = ::fcntl(guard.fd, F_GETFL);
    ::fcntl(guard.fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(guard.fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            return fail(os_error("connect failed", errno));
        }
        if (auto done = wait_connected(guard.fd, timeout); !done) {
            return fail(done.error());
        }
    }
    ::fcntl(guard.fd, F_SETFL, flags);
    // Sends small messages right away instead of holding them back to be merged.
    const int one = 1;
    ::setsockopt(guard.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A TWS that stops reading must not block a writer for ever.
    const timeval send_limit{10, 0};
    ::setsockopt(guard.fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    // Released only at the end, so each earlier return closes the descriptor.
    return guard.release();
}

}  // namespace

Result<std::unique_ptr<Socket>> connect_tcp(const std::string& host, std::uint16_t port,
                                            std::chrono::milliseconds timeout) {
    addrinfo hints{};
    // Allows both IPv4 and IPv6 addresses.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto service = std::to_string(port);
    // getaddrinfo() returns its own error codes, which need gai_strerror() rather than the errno
    // texts.
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        return fail(CoreError::configuration(
            fmt::format("cannot resolve {}: {}", host, ::gai_strerror(rc))));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    // This text survives only if the list is empty; otherwise the caller sees the failure of the
    // last address tried.
    Result<int> last = fail(CoreError::configuration("no address for " + host));
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        last = connect_one(*a, timeout);
        if (last) {
            return std::unique_ptr<Socket>(std::make_unique<PosixSocket>(*last));
        }
    }
    return fail(last.error());
}

}  // namespace velquor::tws

#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquor::tws {

/// One accepted connection of a ScriptedTws, as the script sees it. Reads fail (return
/// nullopt) once the client has gone.
class ScriptPeer {
public:
    explicit ScriptPeer(int fd) : fd_(fd) {}

    /// Exactly `n` raw bytes.
    std::optional<std::string> read_raw(std::size_t n) {
        std::string out;
        while (out.size() < n) {
            char buffer[4096];
            const auto got = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
            if (got <= 0) {
                return std::nullopt;
            }
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }

    /// One framed message split into its fields.
    std::optional<std::vector<std::string>> read_message() {
        const auto head = read_raw(4);
        if (!head) {
            return std::nullopt;
        }
        std::size_t length = 0;
        for (const char c : *head) {
            length = (length << 8) | static_cast<unsigned char>(c);
        }
        const auto body = read_raw(length);
        if (!body) {
            return std::nullopt;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        while (start < body->size()) {
            const auto end = body->find('\0', start);
            fields.push_back(body->substr(start, end - start));
            start = end + 1;
        }
        return fields;
    }

    /// Reads messages until one with `message_id` arrives.
    bool await_message(const std::string& message_id) {
        while (auto fields = read_message()) {
            if (!fields->empty() && fields->front() == message_id) {
                return true;
            }
        }
        return false;
    }

    /// Sends the fields as one framed message.
    void send(const std::vector<std::string>& fields) {
        std::string body;
        for (const auto& f : fields) {
            body += f;
            body.push_back('\0');
        }
        send_raw(length_prefix(body.size()) + body);
    }

    /// Ends the connection from this side.
    void hang_up() { ::shutdown(fd_, SHUT_RDWR); }

    /// Resets the connection (TCP RST), as a crashed gateway or a middlebox does.
    void reset() {
        const linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        // Closing the last reference sends the RST; an unconnected socket takes the number so
        // the server's own close later cannot hit a descriptor reused elsewhere.
        const int placeholder = ::socket(AF_INET, SOCK_STREAM, 0);
        ::dup2(placeholder, fd_);
        ::close(placeholder);
    }

    void send_raw(const std::string& bytes) {
        (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    static std::string length_prefix(std::size_t n) {
        return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                static_cast<char>(n)};
    }

private:
    int fd_;
};

/// A hand-scripted TWS for one connection on a free loopback port: the script runs on the
/// server's thread and says byte by byte what the client meets. Joined on destruction.
class ScriptedTws {
public:
    explicit ScriptedTws(std::function<void(ScriptPeer&)> script) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_fd_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            ScriptPeer peer(fd);
            script(peer);
            // The connection stays up until the client hangs up (or the script did).
            char sink[256];
            while (::recv(fd, sink, sizeof sink, 0) > 0) {
            }
            ::close(fd);
        });
    }
    ~ScriptedTws() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
        ::close(listen_fd_);
    }
    ScriptedTws(const ScriptedTws&) = delete;
    ScriptedTws& operator=(const ScriptedTws&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace velquor::tws

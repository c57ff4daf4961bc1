#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "broker/result.hpp"

namespace velquor::tws {

/// A connected stream socket. `write_all` and `read_some` may run on different threads at
/// the same time; `shutdown` is safe from any thread and makes a blocked `read_some` return.
class Socket {
public:
    virtual ~Socket() = default;

    /// Sends every byte; the error text carries the operating system's words.
    virtual Result<void> write_all(std::span<const char> bytes) = 0;

    /// Waits for at least one byte, at most `timeout` when given. 0 means the peer closed the
    /// connection. A time-out fails with a text containing "timed out".
    virtual Result<std::size_t> read_some(std::span<char> into,
                                          std::optional<std::chrono::milliseconds> timeout) = 0;

    /// Ends both directions; later reads return 0 or fail.
    virtual void shutdown() = 0;
};

/// Opens a TCP connection to `host`:`port` within `timeout`. A refused connection fails with
/// the system's text (on POSIX "Connection refused (os error 111)").
Result<std::unique_ptr<Socket>> connect_tcp(const std::string& host, std::uint16_t port,
                                            std::chrono::milliseconds timeout);

}  // namespace velquor::tws

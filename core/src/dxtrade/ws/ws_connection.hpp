#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "broker/result.hpp"
#include "dxtrade/ws/ws_frame.hpp"

namespace velquor::dxtrade {

/// The largest stream message read; a longer one fails the read with "message larger than the
/// limit of 16777216 bytes" as soon as that many bytes are in, and ends the stream. The largest
/// real messages, full order and instrument lists, stay far under it.
inline constexpr std::size_t kMaxWsMessageBytes = 16 * 1024 * 1024;

/// One WebSocket client connection to the Atmosphere connector, over TLS ("wss", certificates
/// always verified against the system roots or the file named by SSL_CERT_FILE) or plain TCP
/// ("ws"). Reads block for at most the read time-out and lose no bytes when it passes.
/// Thread safety: none; one thread at a time uses it (the connect sequence, then the stream
/// thread, which receives it whole).
class WsConnection {
  public:
    /// Opens the connector of `base_url` (no trailing "/") with `cookie_header` as the Cookie
    /// header, following at most three redirects; writes the handshake log lines. A redirect
    /// to another host goes there without the Cookie header; one from "wss" to "ws" fails. Every
    /// failure is a `WebSocket` error; unusable header values fail before anything is sent
    /// with "Failed to build WS request: {reason}".
    static Result<std::unique_ptr<WsConnection>> open(std::string_view base_url,
                                                      std::string_view cookie_header);
    ~WsConnection();
    WsConnection(const WsConnection&) = delete;
    WsConnection& operator=(const WsConnection&) = delete;

    /// The next message, Ping, Pong and Close included; writes its "[wire/ws-rx]" line. A read
    /// that does not finish within the read time-out stays pending and is continued by the
    /// next call, so the time-out loses nothing.
    std::expected<WsFrame, WsReadError> read_frame();

    /// Writes the "[wire/ws-tx]" line, then sends a Text, Binary, Ping or Pong message.
    /// The error is the WebSocket client's description.
    std::expected<void, std::string> send_frame(const WsFrame& frame);

    /// Writes "[wire/ws-tx] opcode=Close len=0 local_initiated reason={reason}" and starts the
    /// close handshake with a Close frame without code; failures are ignored.
    void close_stream(std::string_view reason);

    /// How long one `read_frame` may wait; takes effect at the next read.
    void set_read_timeout(std::chrono::nanoseconds timeout);

    struct Impl;

  private:
    explicit WsConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::dxtrade

#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velquor::dxsim {

/// The server end of one accepted WebSocket, used by one thread only (its connection thread).
class WsChannel {
  public:
    enum class ReadStatus { Message, Idle, Closed };

    virtual ~WsChannel() = default;
    /// Waits up to `wait` for a client message; `Closed` once the client closed or went away.
    virtual ReadStatus read(std::string& text, std::chrono::milliseconds wait) = 0;
    /// False once the connection is unusable.
    virtual bool send_text(std::string_view text) = 0;
    virtual bool send_ping(std::string_view payload) = 0;
    /// Sends a Close frame with `code` and `reason` (code 0: no code) and waits briefly for
    /// the client's answer.
    virtual void close(std::uint16_t code, std::string_view reason) = 0;
    /// Sends a Close frame with `code` and `reason`, then ends the TCP connection at once: no
    /// closing handshake and no TLS close_notify, as proxies and overloaded servers do.
    virtual void cut(std::uint16_t code, std::string_view reason) = 0;
    /// Sends a Close frame with `code` and `reason`, then neither reads the client's answer nor
    /// ends the connection until the client does (or the server stops).
    virtual void close_and_hold(std::uint16_t code, std::string_view reason) = 0;
    /// Sends `text` as one message whose bytes go out in two parts, `pause` apart, the first
    /// ending inside the message.
    virtual bool send_stalled(std::string_view text, std::chrono::milliseconds pause) = 0;
};

}  // namespace velquor::dxsim

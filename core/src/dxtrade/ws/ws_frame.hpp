#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The stream's messages as the transport reads and sends them, and the texts that describe
// them in the wire log.
namespace velquor::dxtrade {

/// The code and reason of a Close frame.
struct WsCloseFrame {
    std::uint16_t code = 0;
    std::string reason;

    bool operator==(const WsCloseFrame&) const = default;
};

/// One WebSocket message.
struct WsFrame {
    enum class Kind { Text, Binary, Ping, Pong, Close };

    Kind kind = Kind::Text;
    std::string data;                   // Text, Binary, Ping, Pong
    std::optional<WsCloseFrame> close;  // Close: absent when the Close carried no code

    static WsFrame text(std::string data) { return {Kind::Text, std::move(data), {}}; }
    static WsFrame pong(std::string data) { return {Kind::Pong, std::move(data), {}}; }

    bool operator==(const WsFrame&) const = default;
};

/// Why `read_frame` returned no message. `Timeout` is the read time-out and nothing else.
struct WsReadError {
    enum class Kind {
        Timeout,           // the read time-out passed; the unfinished read goes on next call
        ConnectionClosed,  // the connection had been closed normally
        AlreadyClosed,     // read after the connection was closed
        Io,                // an operating-system I/O error; `io_kind` names it
        Other,
    };

    Kind kind = Kind::Other;
    std::string message;  // the WebSocket client's description
    std::string io_kind;  // Io: "ConnectionReset", "UnexpectedEof", ...

    /// "ConnectionClosed", "AlreadyClosed", "Io/{kind}", or the message up to its first "(".
    std::string category() const;
};

/// "Text", "Binary", "Ping", "Pong" or "Close".
std::string_view frame_kind_name(WsFrame::Kind kind);

/// The registered name of a close code ("Normal", "Away", ...), or "Reserved(1016)",
/// "Iana(3000)", "Library(4000)", "Bad(…)" for the unnamed ones.
std::string close_code_name(std::uint16_t code);

/// "code={name} reason={reason}".
std::string close_detail(const WsCloseFrame& close);

/// "opcode={kind} len={length} {payload}" with the payload rendered as the wire log renders
/// bodies; a Close shows "code=… reason=…" as its payload, or nothing without a code.
std::string frame_log_text(const WsFrame& frame);

/// The Atmosphere connector URL for a base URL: https becomes wss, http becomes ws.
std::string connector_url(std::string_view base_url);

/// The Host header value for a base URL: the authority after "://" up to the next "/".
std::string host_value(std::string_view base_url);

}  // namespace velquor::dxtrade

/*
 * Turns frames, read errors and close codes into the texts used in logs, and derives the connector
 * URL and the Host value from a base URL. `frame_log_text` builds on `close_detail`, which in turn
 * uses `close_code_name`. The functions keep no state, so they can be called in any order.
 */
#include "dxtrade/ws/ws_frame.hpp"

#include <fmt/format.h>

#include "dxtrade/wire_log.hpp"

namespace velquor::dxtrade {
namespace {

constexpr std::string_view kConnectorQuery =
    "&X-Atmosphere-Framework=2.3.2-javascript&X-Atmosphere-Transport=websocket"
    "&X-Atmosphere-TrackMessageSize=true&Content-Type=text%2Fx-gwt-rpc%3B+charset%3DUTF-8"
    "&X-atmo-protocol=true&sessionState=dx-new&guest-mode=false";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is not scanned again. `from`
    // must not be empty, or the loop would not end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

std::string WsReadError::category() const {
    switch (kind) {
        case Kind::ConnectionClosed:
            return "ConnectionClosed";
        case Kind::AlreadyClosed:
            return "AlreadyClosed";
        case Kind::Io:
            return "Io/" + io_kind;
        case Kind::Timeout:
        case Kind::Other:
            break;
    }
    // Without a "(" the whole message is returned. A space before the "(" is kept.
    return message.substr(0, message.find('('));
}

std::string_view frame_kind_name(WsFrame::Kind kind) {
    switch (kind) {
        case WsFrame::Kind::Text:
            return "Text";
        case WsFrame::Kind::Binary:
            return "Binary";
        case WsFrame::Kind::Ping:
            return "Ping";
        case WsFrame::Kind::Pong:
            return "Pong";
        case WsFrame::Kind::Close:
            return "Close";
    }
    return "Close";
}

std::string close_code_name(std::uint16_t code) {
    switch (code) {
        case 1000: return "Normal";
        case 1001: return "Away";
        case 1002: return "Protocol";
        case 1003: return "Unsupported";
        case 1005: return "Status";
        case 1006: return "Abnormal";
        case 1007: return "Invalid";
        case 1008: return "Policy";
        case 1009: return "Size";
        case 1010: return "Extension";
        case 1011: return "Error";
        case 1012: return "Restart";
        case 1013: return "Again";
        case 1015: return "Tls";
        default: break;
    }
    // Unnamed codes below 1016, such as 1004 or 1014, and those from 5000 up match no range and
    // become "Bad(1004)" and the like.
    const char* range = code >= 1016 && code <= 2999   ? "Reserved"
                        : code >= 3000 && code <= 3999 ? "Iana"
                        : code >= 4000 && code <= 4999 ? "Library"
                                                       : "Bad";
    return fmt::format("{}({})", range, code);
}

std::string close_detail(const WsCloseFrame& close) {
    return fmt::format("code={} reason={}", close_code_name(close.code), close.reason);
}

std::string frame_log_text(const WsFrame& frame) {
    const std::string payload = frame.kind != WsFrame::Kind::Close ? frame.data
                                : frame.close                      ? close_detail(*frame.close)
                                                                   : std::string();
    // `len` counts the text before rendering. For a Close that is the description, not the bytes
    // received: "code=Normal reason=bye" gives 22, and a Close without a code gives 0.
    return fmt::format("opcode={} len={} {}", frame_kind_name(frame.kind), payload.size(),
                       render_payload(payload));
}

std::string connector_url(std::string_view base_url) {
    std::string url = replace_all(std::string(base_url), "https://", "wss://");
    url = replace_all(std::move(url), "http://", "ws://");
    // The shared query begins with "&", so the tracking id must stay in front of it as the first
    // parameter.
    return url + "/client/connector?X-Atmosphere-tracking-id=0" + std::string(kConnectorQuery);
}

std::string host_value(std::string_view base_url) {
    const auto scheme_end = base_url.find("://");
    const std::string_view rest =
        scheme_end == std::string_view::npos ? base_url : base_url.substr(scheme_end + 3);
    return std::string(rest.substr(0, rest.find('/')));
}

}  // namespace velquor::dxtrade

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/wire/wire_diagnostics.hpp"
#include "dxtrade/wire/ws_message.hpp"

namespace velquor::dxtrade {

/// What one text frame of the stream carried.
struct ParsedFrame {
    /// The stream's tracking id, when the frame announced it.
    std::optional<std::string> tracking_id;
    /// The decoded envelopes, in frame order.
    std::vector<WsMessage> messages;
};

/// True for a piece that can be the tracking id: exactly 36 bytes of 0–9, a–f, A–F and "-".
bool is_tracking_id(std::string_view piece);

/// Splits a frame in the track-message-size framing at every "|" (a "|" inside a JSON string
/// splits too) and decodes each piece: empty pieces and length prefixes are skipped, the first
/// UUID-shaped piece is the tracking id, every other piece must be one JSON envelope. Writes
/// "[ws] Got message …" for each envelope and a failure line for each unreadable piece on
/// `sinks.debug`; never fails. Holds no state: any thread may call it, and the sinks are
/// called on the calling thread.
ParsedFrame parse_frame(std::string_view frame,
                        const WireDiagnostics& sinks = WireDiagnostics::standard());

}  // namespace velquor::dxtrade

/*
 * Cuts a frame into pieces at each bar and turns the JSON ones into messages. parse_frame sorts
 * the pieces by cheap tests on their characters; what is left goes through decode_piece, which
 * parses the text, reads the envelope, writes a line and appends the decoded message. An
 * unreadable piece is reported and skipped, so the pieces after it are still decoded.
 */
#include "dxtrade/wire/frame.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "dxtrade/wire/decode_envelope.hpp"
#include "dxtrade/wire/envelope.hpp"
#include "dxtrade/wire/leading_chars.hpp"

namespace velquor::dxtrade {
namespace {

constexpr std::size_t kTrackingIdLength = 36;
constexpr std::size_t kEnvelopeFailureChars = 300;
constexpr std::size_t kNonJsonChars = 200;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_tracking_id_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

bool is_length_prefix(std::string_view piece) {
    return std::all_of(piece.begin(), piece.end(), is_digit);
}

void report_unreadable(std::string_view piece, const JsonError& error,
                       const WireDiagnostics& sinks) {
    sinks.debug_with([&] {
        // A brace is the only sign used to tell a broken envelope from other text, so a JSON array
        // with no brace in it is reported as non-JSON.
        if (piece.find('{') != std::string_view::npos) {
            return fmt::format("[ws] Failed to parse envelope: {} | raw: {}", error.message,
                               leading_chars(piece, kEnvelopeFailureChars));
        }
        return fmt::format("[ws] Non-JSON frame part ({} chars): {}", piece.size(),
                           leading_chars(piece, kNonJsonChars));
    });
}

JsonResult<WsEnvelope> read_envelope_text(std::string_view piece) {
    auto parsed = parse_json(piece);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return read_envelope(std::move(*parsed));
}

void decode_piece(std::string_view piece, ParsedFrame& frame, const WireDiagnostics& sinks) {
    auto envelope = read_envelope_text(piece);
    if (!envelope) {
        report_unreadable(piece, envelope.error(), sinks);
        return;
    }
    sinks.debug_with([&] {
        return fmt::format("[ws] Got message type={} accountId={}", envelope->type,
                           compact_json(envelope->account_id));
    });
    // Must follow the log line, which still reads the envelope that is moved away here.
    frame.messages.push_back(decode_envelope(std::move(*envelope), sinks));
}

}  // namespace

bool is_tracking_id(std::string_view piece) {
    return piece.size() == kTrackingIdLength &&
           std::all_of(piece.begin(), piece.end(), is_tracking_id_char);
}

ParsedFrame parse_frame(std::string_view frame, const WireDiagnostics& sinks) {
    ParsedFrame parsed;
    std::size_t start = 0;
    while (start <= frame.size()) {
        // With no bar left, find gives npos and min turns it into the frame's size, so the last
        // piece runs to the end and start becomes size + 1, which ends the loop.
        const std::size_t bar = std::min(frame.find('|', start), frame.size());
        const std::string_view piece = frame.substr(start, bar - start);
        start = bar + 1;
        // Tested before the tracking id, so a piece of 36 digits counts as a length prefix.
        if (piece.empty() || is_length_prefix(piece)) {
            continue;
        }
        if (!parsed.tracking_id && is_tracking_id(piece)) {
            parsed.tracking_id = std::string(piece);
            continue;
        }
        decode_piece(piece, parsed, sinks);
    }
    return parsed;
}

}  // namespace velquor::dxtrade

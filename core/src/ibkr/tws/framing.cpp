/*
 * Wraps payloads in length-prefixed frames, cuts a received byte stream back into payloads, and
 * splits a payload into its fields. Incoming bytes go through FrameReader first and each payload
 * it yields can then go to split_fields. One append may complete several frames, so next_frame()
 * has to be called until it returns nullopt or an error.
 */
#include "ibkr/tws/framing.hpp"

#include <fmt/format.h>

namespace velquor::tws {

namespace {

void append_length(std::string& out, std::size_t length) {
    out.push_back(static_cast<char>((length >> 24) & 0xFF));
    out.push_back(static_cast<char>((length >> 16) & 0xFF));
    out.push_back(static_cast<char>((length >> 8) & 0xFF));
    out.push_back(static_cast<char>(length & 0xFF));
}

// Needs at least four bytes. The cast to unsigned char stops bytes from 0x80 up from
// sign-extending into the higher bits.
std::size_t read_length(std::string_view bytes) {
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return length;
}

}  // namespace

std::string version_text(int min_version, int max_version) {
    if (min_version == max_version) {
        return fmt::format("v{}", min_version);
    }
    return fmt::format("v{}..{}", min_version, max_version);
}

std::string handshake_bytes(int min_version, int max_version) {
    std::string out("API", 3);
    out.push_back('\0');
    out += frame(version_text(min_version, max_version));
    return out;
}

std::string frame(std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 4);
    append_length(out, payload.size());
    out.append(payload);
    return out;
}

Result<std::vector<std::string>> split_fields(std::string_view payload) {
    if (payload.empty() || payload.back() != '\0') {
        return fail(CoreError::configuration("malformed TWS message: payload does not end in NUL"));
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < payload.size()) {
        // The check above guarantees a final NUL, so find() always succeeds here and `end + 1`
        // cannot wrap round.
        const auto end = payload.find('\0', start);
        fields.emplace_back(payload.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

void FrameReader::append(std::string_view bytes) {
    if (offset_ > 0 && offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    buffer_.append(bytes);
}

Result<std::optional<std::string>> FrameReader::next_frame() {
    const std::string_view pending = std::string_view(buffer_).substr(offset_);
    if (pending.size() < 4) {
        return std::optional<std::string>();
    }
    const auto length = read_length(pending);
    // Checked before waiting for the body, so a broken prefix fails at once. The offset stays put,
    // and later calls fail the same way.
    if (length > kMaxFrameLength) {
        return fail(CoreError::configuration(fmt::format(
            "broken TWS stream: frame length {} exceeds {}", length, kMaxFrameLength)));
    }
    if (pending.size() < 4 + length) {
        return std::optional<std::string>();
    }
    // Must be a copy made before the erase below, which invalidates `pending`.
    std::string payload(pending.substr(4, length));
    offset_ += 4 + length;
    // Drop consumed bytes once they dominate, so a long session does not grow the buffer.
    if (offset_ > 65536 && offset_ * 2 > buffer_.size()) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    return std::optional<std::string>(std::move(payload));
}

}  // namespace velquor::tws

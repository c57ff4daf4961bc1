#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/result.hpp"
#include "ibkr/tws/protocol.hpp"

namespace velquor::tws {

/// The version text of the handshake, e.g. "v176..178" ("v176" when both ends are equal).
std::string version_text(int min_version, int max_version);

/// The bytes that open a connection: "API\0" (not framed), then the framed version text.
std::string handshake_bytes(int min_version = kMinServerVersion,
                            int max_version = kMaxServerVersion);

/// `payload` behind its 4-byte big-endian length.
std::string frame(std::string_view payload);

/// The fields of a payload (each ends with NUL). Fails when the payload does not end in NUL.
Result<std::vector<std::string>> split_fields(std::string_view payload);

/// Cuts a byte stream into frame payloads: copes with several frames in one read and with a
/// frame split across reads. Not thread-safe.
class FrameReader {
public:
    void append(std::string_view bytes);

    /// The next complete payload; nullopt while more bytes are needed; an error when the
    /// length prefix exceeds `kMaxFrameLength` (the stream is then unusable).
    Result<std::optional<std::string>> next_frame();

private:
    std::string buffer_;
    std::size_t offset_ = 0;
};

}  // namespace velquor::tws

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace velquor::dxtrade {

/// One header as sent or received: exact name and value texts.
struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

using HttpHeaders = std::vector<HttpHeader>;

/// What the server answered: every status is a reply. `body` is the response text, empty when
/// the bytes are not valid UTF-8.
struct HttpReply {
    std::uint16_t status = 0;
    std::string body;

    bool operator==(const HttpReply&) const = default;
};

/// No answer at all (name resolution, connection, TLS, time-out, malformed response); the
/// message is the HTTP client's own description.
struct TransportError {
    std::string message;
};

template <class T>
using Transport = std::expected<T, TransportError>;

}  // namespace velquor::dxtrade

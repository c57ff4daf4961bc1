/*
 * Turns HTTP requests and responses into log entries with credentials masked. The two log
 * functions format an entry and pass it to debug_line; both formatters write the method or status
 * part, then the headers, then the body. Header secrets are found by name, body secrets by the
 * values the caller supplies. A body is redacted first and only then tested for UTF-8, escaped and
 * cut, so secrets are matched against the raw bytes.
 */
#include "dxtrade/wire_log.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include <fmt/format.h>

#include "diag/debug_log.hpp"
#include "text/utf8_text.hpp"

namespace velquor::dxtrade {
namespace {

// The casts to unsigned char matter: std::tolower is undefined for a negative value other than
// EOF, which a plain char above 0x7F can be. Different lengths compare unequal.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool is_secret_request_header(std::string_view name) {
    return equals_ignoring_case(name, "Cookie") || equals_ignoring_case(name, "X-CSRF-Token");
}

// Length after escaping, without building the text: each line break costs one extra byte, so
// "a\nb" counts 4. Must agree with append_escaped, or the limit test and the reported total go
// wrong.
std::size_t escaped_size(std::string_view text) {
    std::size_t size = text.size();
    for (const char c : text) {
        size += (c == '\n' || c == '\r') ? 1 : 0;
    }
    return size;
}

void append_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
}

void append_text(std::string& out, std::string_view text) {
    const std::size_t total = escaped_size(text);
    if (total <= kPayloadLogLimit) {
        out += "text=";
        append_escaped(out, text);
        return;
    }
    // The whole text is escaped before the cut because the limit applies to escaped bytes. The
    // label's kept count is taken after the cut has backed off to a character boundary, so it can
    // fall below the limit.
    std::string escaped;
    escaped.reserve(total);
    append_escaped(escaped, text);
    const std::string_view kept = utf8_prefix_bytes(escaped, kPayloadLogLimit);
    fmt::format_to(std::back_inserter(out), "text(truncated {}/{})=", kept.size(), total);
    out += kept;
}

// The limit counts input bytes, not digits, so a cut payload still yields 32768 digits. Each byte
// gives its high half first: 0x1f becomes "1f".
void append_hex(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t kept = std::min(bytes.size(), kPayloadLogLimit);
    if (bytes.size() <= kPayloadLogLimit) {
        out += "hex=";
    } else {
        fmt::format_to(std::back_inserter(out), "hex(truncated {}/{})=", kept, bytes.size());
    }
    for (std::size_t i = 0; i < kept; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

void append_payload(std::string& out, std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        append_text(out, bytes);
    } else {
        append_hex(out, bytes);
    }
}

bool has_secret(const std::vector<std::string_view>& secrets) {
    return std::ranges::any_of(secrets, [](std::string_view s) { return !s.empty(); });
}

// The payload after replacing secrets; copies the body only when there is a secret to look for.
void append_redacted_payload(std::string& out, std::string_view body,
                             const std::vector<std::string_view>& secrets) {
    // Redaction has to precede rendering: afterwards a secret holding a line feed would be escaped
    // and one in a binary body would be hex digits, and neither would match.
    if (has_secret(secrets)) {
        append_payload(out, redact(body, secrets));
    } else {
        append_payload(out, body);
    }
}

// is_secret gets the name as received, before any lower-casing, and decides only whether the value
// is shown; an empty secret value prints the marker as well.
template <class IsSecret>
void append_headers(std::string& out, const HttpHeaders& headers, bool lower_names,
                    IsSecret is_secret) {
    out += "headers=[";
    bool first = true;
    for (const auto& header : headers) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += lower_names ? lower_case(header.name) : header.name;
        out += '=';
        out += is_secret(header.name) ? kRedacted : std::string_view(header.value);
    }
    out += "] ";
}

std::size_t headers_size(const HttpHeaders& headers) {
    std::size_t size = 0;
    for (const auto& header : headers) {
        // The 3 covers the '=' and the ", " separator.
        size += header.name.size() + header.value.size() + 3;
    }
    return size;
}

}  // namespace

std::string render_payload(std::string_view bytes) {
    std::string out;
    // Two output bytes per input byte suit the hex form; the 40 leaves room for the label.
    out.reserve(std::min(bytes.size(), kPayloadLogLimit) * 2 + 40);
    append_payload(out, bytes);
    return out;
}

std::string redact(std::string_view text, const std::vector<std::string_view>& secrets) {
    std::string out(text);
    for (const std::string_view secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        // The search resumes behind the inserted marker; resuming at its start would loop forever
        // on a secret such as "red", which the marker itself contains.
        for (auto at = out.find(secret); at != std::string::npos;
             at = out.find(secret, at + kRedacted.size())) {
            out.replace(at, secret.size(), kRedacted);
        }
    }
    return out;
}

std::string format_http_tx(std::string_view method, std::string_view url,
                           const HttpHeaders& headers, std::string_view body,
                           const std::vector<std::string_view>& secrets) {
    std::string line;
    line.reserve(64 + url.size() + headers_size(headers) + std::min(body.size(), kPayloadLogLimit));
    line += "[wire/http-tx] method=";
    line += method;
    line += " url=";
    line += url;
    line += ' ';
    append_headers(line, headers, false, is_secret_request_header);
    // An empty request body gets its own mark, while format_http_rx renders an empty body as
    // "text=".
    if (body.empty()) {
        line += "<no-body>";
    } else {
        append_redacted_payload(line, body, secrets);
    }
    return line;
}

std::string format_http_rx(std::uint16_t status, const HttpHeaders& headers, std::string_view body,
                           const std::vector<std::string_view>& secrets) {
    std::string line;
    line.reserve(64 + headers_size(headers) + std::min(body.size(), kPayloadLogLimit));
    line += "[wire/http-rx] status=";
    line += std::to_string(status);
    line += ' ';
    append_headers(line, headers, true,
                   [](std::string_view name) { return equals_ignoring_case(name, "set-cookie"); });
    append_redacted_payload(line, body, secrets);
    return line;
}

void log_http_tx(std::string_view method, std::string_view url, const HttpHeaders& headers,
                 std::string_view body, const std::vector<std::string_view>& secrets) {
    debug_line(format_http_tx(method, url, headers, body, secrets));
}

void log_http_rx(std::uint16_t status, const HttpHeaders& headers, std::string_view body,
                 const std::vector<std::string_view>& secrets) {
    debug_line(format_http_rx(status, headers, body, secrets));
}

}  // namespace velquor::dxtrade

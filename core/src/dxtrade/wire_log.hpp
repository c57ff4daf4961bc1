#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/http_types.hpp"

namespace velquor::dxtrade {

/// Stands in the wire log for every secret: cookie values, the CSRF token, set-cookie values
/// and the login password.
inline constexpr std::string_view kRedacted = "<redacted>";

/// Payloads longer than this many bytes are cut in the wire log.
inline constexpr std::size_t kPayloadLogLimit = 16384;

/// "text=..." with line feeds and carriage returns escaped as \n and \r, or "hex=..." for
/// bytes that are not UTF-8; longer than the limit: "text(truncated kept/total)=..." (cut on a
/// character boundary) or "hex(truncated kept/total)=...".
std::string render_payload(std::string_view bytes);

/// Every occurrence of each non-empty secret replaced by `kRedacted`.
std::string redact(std::string_view text, const std::vector<std::string_view>& secrets);

/// "[wire/http-tx] method=... url=... headers=[...] payload" without timestamp. Cookie and
/// X-CSRF-Token values are redacted, and so is every occurrence of `secrets` in the body.
std::string format_http_tx(std::string_view method, std::string_view url,
                           const HttpHeaders& headers, std::string_view body,
                           const std::vector<std::string_view>& secrets = {});

/// "[wire/http-rx] status=... headers=[...] payload"; `headers` names are written in lower
/// case, set-cookie values redacted, every occurrence of `secrets` in the body redacted.
std::string format_http_rx(std::uint16_t status, const HttpHeaders& headers, std::string_view body,
                           const std::vector<std::string_view>& secrets = {});

/// Writes `format_http_tx` through the timestamped debug writer.
void log_http_tx(std::string_view method, std::string_view url, const HttpHeaders& headers,
                 std::string_view body, const std::vector<std::string_view>& secrets = {});

/// Writes `format_http_rx` through the timestamped debug writer.
void log_http_rx(std::uint16_t status, const HttpHeaders& headers, std::string_view body,
                 const std::vector<std::string_view>& secrets = {});

}  // namespace velquor::dxtrade

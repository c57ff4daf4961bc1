#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the answers to the short-locate requests are judged.
namespace velquor::dxtrade {

/// For an answer below 400: the server's rejection message when the body is a JSON object
/// whose "status" is "FAILED" or "ERROR" ("message" if it is a string, else "unknown error");
/// nothing when the request was taken (other status texts, no "status", a body not JSON).
std::optional<std::string> short_locate_rejection(std::string_view body);

/// For an answer of 400 or more: the body's non-empty "message" text, else its non-empty
/// "error" text; nothing when the body is not JSON or has neither.
std::optional<std::string> short_locate_error_detail(std::string_view body);

}  // namespace velquor::dxtrade

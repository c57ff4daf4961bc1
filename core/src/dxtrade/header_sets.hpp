#pragma once

#include <string_view>

#include "dxtrade/http_types.hpp"

namespace velquor::dxtrade {

/// The user agent of every request: a desktop Chrome on Linux.
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/133.0.0.0 Safari/537.36";

/// The API request kinds; each sends a fixed subset of the browser's XMLHttpRequest headers.
enum class ApiHeaderSet {
    Xhr,     // every REST call: 16 headers
    Switch,  // the account switch: no tracking id, 15 headers
    Login,   // the login: no CSRF token and no tracking id, 14 headers
};

/// The session values that fill the API headers.
struct ApiHeaderValues {
    std::string_view base_url{};     // without trailing "/"; also the Origin
    std::string_view csrf_token{};   // may be empty
    std::string_view tracking_id{};  // may be empty
    std::string_view cookie{};       // `cookie_header` text; sent even when empty
};

/// The headers of one API request kind, in sending order.
HttpHeaders api_headers(ApiHeaderSet set, const ApiHeaderValues& values);

/// The 11 headers of the browser's navigation to the login page (no Cookie, Origin, Referer).
HttpHeaders navigation_headers();

}  // namespace velquor::dxtrade

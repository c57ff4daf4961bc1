/*
 * Builds the browser-like header lists for API requests and for page navigation. Both draw on the
 * same client hint constants, so the session presents one browser identity throughout.
 */
#include "dxtrade/header_sets.hpp"

#include <string>

namespace velquor::dxtrade {
namespace {

constexpr std::string_view kSecChUa =
    R"("Not(A:Brand";v="99", "Google Chrome";v="133", "Chromium";v="133")";
constexpr std::string_view kSecChUaPlatform = R"("Linux")";

}  // namespace

// Login carries neither token, Xhr carries both, and any other set carries the CSRF token only.
HttpHeaders api_headers(ApiHeaderSet set, const ApiHeaderValues& v) {
    const bool with_csrf = set != ApiHeaderSet::Login;
    const bool with_tracking = set == ApiHeaderSet::Xhr;
    HttpHeaders h;
    // 16 is the size of the largest set: 14 common headers plus the two optional ones of Xhr.
    h.reserve(16);
    h.push_back({"Content-Type", "application/json; charset=UTF-8"});
    h.push_back({"Accept", "*/*"});
    h.push_back({"Accept-Language", "en-US,en;q=0.9"});
    // Offering these encodings means the HTTP client must be able to decode each of them.
    h.push_back({"Accept-Encoding", "gzip, deflate, br, zstd"});
    h.push_back({"X-Requested-With", "XMLHttpRequest"});
    if (with_csrf) {
        h.push_back({"X-CSRF-Token", std::string(v.csrf_token)});
    }
    if (with_tracking) {
        h.push_back({"X-Atmosphere-tracking-id", std::string(v.tracking_id)});
    }
    h.push_back({"Sec-CH-UA", std::string(kSecChUa)});
    h.push_back({"Sec-CH-UA-Mobile", "?0"});
    h.push_back({"Sec-CH-UA-Platform", std::string(kSecChUaPlatform)});
    h.push_back({"Sec-Fetch-Dest", "empty"});
    h.push_back({"Sec-Fetch-Mode", "cors"});
    h.push_back({"Sec-Fetch-Site", "same-origin"});
    h.push_back({"Origin", std::string(v.base_url)});
    // The slash is added here, so base_url must come without one or the Referer would end in two.
    h.push_back({"Referer", std::string(v.base_url) + "/"});
    h.push_back({"Cookie", std::string(v.cookie)});
    return h;
}

// Takes no session values, so it sends no cookie, token or origin. "none" together with "?1"
// describes a page the user opened directly, unlike the same-origin script calls above.
HttpHeaders navigation_headers() {
    return {
        {"Accept",
         "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
         "image/apng,*/*;q=0.8"},
        {"Accept-Language", "en-US,en;q=0.9"},
        {"Accept-Encoding", "gzip, deflate, br, zstd"},
        {"Sec-CH-UA", std::string(kSecChUa)},
        {"Sec-CH-UA-Mobile", "?0"},
        {"Sec-CH-UA-Platform", std::string(kSecChUaPlatform)},
        {"Sec-Fetch-Dest", "document"},
        {"Sec-Fetch-Mode", "navigate"},
        {"Sec-Fetch-Site", "none"},
        {"Sec-Fetch-User", "?1"},
        {"Upgrade-Insecure-Requests", "1"},
    };
}

}  // namespace velquor::dxtrade

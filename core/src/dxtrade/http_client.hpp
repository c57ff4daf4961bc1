#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/http_types.hpp"

namespace velquor::dxtrade {

class CurlEasy;
class CurlHeaderList;

/// Fixed for the life of an `HttpClient`.
struct HttpClientSettings {
    std::chrono::milliseconds request_timeout{30'000};
    std::chrono::milliseconds connect_timeout{30'000};
    long max_redirects = 5;
    /// An answer body (after gzip decoding) longer than this fails the exchange: an endless or
    /// inflating answer must not take the memory of the process. The largest real answers, the
    /// instrument lists, stay well under it.
    std::size_t max_body_bytes = 64 * 1024 * 1024;
};

/// The `TransportError` message of an answer body over `max_body_bytes`.
std::string body_too_large_message(std::size_t max_body_bytes);

/// One request: the method ("GET", "POST", "PUT", "DELETE"), the full URL, the explicit headers
/// in sending order, and the body. GET and DELETE send no body; POST and PUT send `body`, also
/// when it is empty.
struct HttpRequest {
    std::string_view method;
    std::string_view url;
    const HttpHeaders& headers;
    std::string_view body;
};

/// A complete answer, after any redirects.
struct HttpResponse {
    std::uint16_t status = 0;
    std::string url;                       // the URL the answer came from
    HttpHeaders headers;                   // the final answer's headers, names in lower case
    std::vector<std::string> set_cookies;  // every set-cookie value of every hop, in order
    std::string body;                      // decoded (gzip) bytes

    /// The body when it is valid UTF-8, else the empty text.
    std::string text() const&;
    /// The same, moving the body out.
    std::string text() &&;
};

/// The browser-like HTTP client: fixed user agent, time limits, at most `max_redirects`
/// redirects, gzip decoding, certificates always verified (trust: system roots, or the file
/// in SSL_CERT_FILE / the folder in SSL_CERT_DIR). It sends exactly the headers it is given;
/// it keeps no cookies of its own.
/// Thread safety: `perform` may be called from any thread; exchanges run one at a time on one
/// libcurl handle, which keeps its connections alive between them.
class HttpClient {
  public:
    explicit HttpClient(HttpClientSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Sends the request and reads the whole answer. Any status is an answer; only a failure
    /// to get one is a `TransportError`, carrying libcurl's description (or
    /// `body_too_large_message` for a body over the limit).
    Transport<HttpResponse> perform(const HttpRequest& request) const;

  private:
    void use_headers(const HttpHeaders& headers) const;

    const HttpClientSettings settings_;
    std::optional<std::string> ca_file_;
    std::optional<std::string> ca_path_;
    std::optional<std::string> setup_error_;  // the fixed options could not be set

    mutable std::mutex mutex_;  // guards the members below for a whole exchange
    std::unique_ptr<CurlEasy> easy_;
    // The last request's headers and their libcurl list: API calls repeat them, so the list is
    // rebuilt only when they change.
    mutable HttpHeaders sent_headers_;
    mutable std::unique_ptr<CurlHeaderList> header_list_;
};

}  // namespace velquor::dxtrade

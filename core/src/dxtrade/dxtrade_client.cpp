/*
 * Holds the logged-in session and sends REST requests with it. A request takes a snapshot of the
 * headers, runs without the cookie lock, then merges the answer's cookies, which drops the cached
 * headers so that the next request rebuilds them. The account switch instead keeps the cookie lock
 * throughout its exchange.
 */
#include "dxtrade/dxtrade_client.hpp"

#include "dxtrade/auth.hpp"
#include "dxtrade/header_sets.hpp"
#include "dxtrade/wire_log.hpp"

namespace velquor::dxtrade {

DxTradeClient::DxTradeClient(std::string base_url, std::string csrf_token, std::string tracking_id,
                             CookieMap cookies, std::optional<std::string> active_account,
                             std::optional<std::string> default_stock_route,
                             std::unique_ptr<HttpClient> http)
    : base_url_(trim_base_url(base_url)),
      csrf_token_(std::move(csrf_token)),
      tracking_id_(std::move(tracking_id)),
      default_stock_route_(std::move(default_stock_route)),
      http_(http ? std::move(http) : std::make_unique<HttpClient>()),
      cookies_(std::move(cookies)),
      active_account_(std::move(active_account)) {}

DxTradeClient::~DxTradeClient() = default;

// The stored base has no trailing slash, so the path has to begin with one.
std::string DxTradeClient::url(std::string_view path_and_query) const {
    return base_url_ + std::string(path_and_query);
}

std::optional<std::string> DxTradeClient::active_account() const {
    std::lock_guard lock(account_mutex_);
    return active_account_;
}

CookieMap DxTradeClient::cookies() const {
    std::lock_guard lock(cookies_mutex_);
    return cookies_;
}

std::string DxTradeClient::cookie_header_text() const {
    std::lock_guard lock(cookies_mutex_);
    return cookie_header(cookies_);
}

// Building under the cookie lock keeps the cached set in step with the cookies. Callers share
// ownership, so a later reset does not invalidate the headers a running request still uses.
std::shared_ptr<const HttpHeaders> DxTradeClient::xhr_headers() const {
    std::lock_guard lock(cookies_mutex_);
    if (!xhr_headers_) {
        xhr_headers_ = std::make_shared<const HttpHeaders>(
            api_headers(ApiHeaderSet::Xhr, {.base_url = base_url_,
                                            .csrf_token = csrf_token_,
                                            .tracking_id = tracking_id_,
                                            .cookie = cookie_header(cookies_)}));
    }
    return xhr_headers_;
}

void DxTradeClient::store_cookies(const std::vector<std::string>& set_cookies) const {
    // An answer without cookies returns early and so keeps the cached header set.
    if (set_cookies.empty()) {
        return;
    }
    std::lock_guard lock(cookies_mutex_);
    merge_set_cookies(cookies_, set_cookies);
    xhr_headers_.reset();
}

Transport<HttpReply> DxTradeClient::rest_call(std::string_view method, std::string_view url,
                                              std::string_view body) const {
    const std::shared_ptr<const HttpHeaders> headers = xhr_headers();
    log_http_tx(method, url, *headers, body);
    auto response = http_->perform({method, url, *headers, body});
    // A transport failure returns before the receive log line and leaves the cookies untouched. An
    // HTTP error status is not a failure here and takes the normal path.
    if (!response) {
        return std::unexpected(std::move(response.error()));
    }
    HttpReply reply{response->status, std::move(*response).text()};
    log_http_rx(reply.status, response->headers, reply.body);
    store_cookies(response->set_cookies);
    return reply;
}

Result<void> DxTradeClient::switch_account(std::string_view account_id) const {
    {
        // The exchange works directly on cookies_, so the lock must last until it ends; requests
        // needing headers wait meanwhile. The inner scope releases it before the account lock is
        // taken, so the two are never held together.
        std::lock_guard lock(cookies_mutex_);
        auto switched =
            dxtrade::switch_account(*http_, base_url_, csrf_token_, account_id, cookies_);
        // Dropped before the result is checked, because even a failed switch may have touched the
        // cookies.
        xhr_headers_.reset();
        if (!switched) {
            return switched;
        }
    }
    std::lock_guard lock(account_mutex_);
    // Reached only after a successful switch; on failure the previous account stays active.
    active_account_ = std::string(account_id);
    return {};
}

Result<std::vector<Position>> DxTradeClient::fetch_positions() const {
    return {};
}

Result<std::vector<Order>> DxTradeClient::fetch_open_orders() const {
    return {};
}

std::string_view DxTradeClient::broker_name() const {
    return "dxtrade";
}

void DxTradeClient::disconnect() const {}

}  // namespace velquor::dxtrade

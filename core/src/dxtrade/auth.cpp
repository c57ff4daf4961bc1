/*
 * Carries out the HTTP steps that set up a session: read the login page, post the credentials,
 * switch the account. The steps are tied together by the caller's cookie map, which has to be the
 * same one throughout: answers are merged into it, and `login` and `switch_account` build their
 * cookie header from it. The token returned by `fetch_login_page` is passed on by the caller to
 * `switch_account`. Each request is logged before it is sent, and a missing answer becomes an
 * `Http` error before anything else is looked at.
 */
#include "dxtrade/auth.hpp"

#include <fmt/format.h>

#include "diag/debug_log.hpp"
#include "dxtrade/header_sets.hpp"
#include "dxtrade/url_encode.hpp"
#include "dxtrade/wire_log.hpp"
#include "model/json.hpp"
#include "model/json_writer.hpp"

namespace velquor::dxtrade {

std::string trim_base_url(std::string_view base_url) {
    // Paths appended later start with "/", so a slash left here would be doubled. A base of "/"
    // alone becomes empty.
    while (base_url.ends_with('/')) {
        base_url.remove_suffix(1);
    }
    return std::string(base_url);
}

std::string extract_csrf_token(std::string_view page) {
    const auto marker = page.find(R"(name="csrf")");
    if (marker == std::string_view::npos) {
        return {};
    }
    constexpr std::string_view kContent = R"(content=")";
    // The search starts at the marker but does not stop at the end of that tag, so an attribute in
    // a later tag can match.
    const auto content = page.find(kContent, marker);
    if (content == std::string_view::npos) {
        return {};
    }
    // For `name="csrf" content="t"` the marker is at 0 and the attribute at 12; its 9 characters
    // put the start at 21, the closing quote is at 22, and one character is returned.
    const auto start = content + kContent.size();
    const auto end = page.find('"', start);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(page.substr(start, end - start));
}

std::string login_body(std::string_view username, std::string_view password) {
    JsonWriter w;
    w.begin_object();
    // Members are written in call order, so "password" has to come first to keep the name order.
    w.key("password");
    w.value(password);
    w.key("username");
    w.value(username);
    w.end_object();
    return w.take();
}

namespace {

// True only when "/loginInfoTO/successful" is the boolean true.
bool login_succeeded(const Json& answer) {
    // Valid JSON can also be an array or a plain value, so the shape is checked at each level
    // before a member is looked up.
    if (!answer.is_object()) {
        return false;
    }
    const auto info = answer.find("loginInfoTO");
    if (info == answer.end() || !info->is_object()) {
        return false;
    }
    const auto successful = info->find("successful");
    // The type test comes before `get<bool>()`, so the string "true" or the number 1 counts as a
    // refusal.
    return successful != info->end() && successful->is_boolean() && successful->get<bool>();
}

}  // namespace

Result<void> read_login_answer(std::string_view text) {
    auto answer = parse_json(text);
    if (!answer) {
        return fail(CoreError::login("Failed to parse login response: " + answer.error().message));
    }
    if (login_succeeded(*answer)) {
        return {};
    }
    // The server can refuse a login with a status below 400, so the whole answer is quoted to keep
    // its reason.
    return fail(CoreError::login("Login failed: " + compact_json(*answer)));
}

std::string http_status_message(const HttpResponse& response) {
    return fmt::format("HTTP {} from {}: {}", response.status, response.url, response.text());
}

Result<std::string> fetch_login_page(const HttpClient& http, std::string_view url,
                                     CookieMap& cookies) {
    const HttpHeaders headers = navigation_headers();
    log_http_tx("GET", url, headers, {});
    auto response = http.perform({"GET", url, headers, {}});
    if (!response) {
        return fail(CoreError::http(response.error().message));
    }
    if (response->status >= 400) {
        return fail(CoreError::http(http_status_message(*response)));
    }
    const std::string page = response->text();
    // The token is extracted before logging because the log call needs to know which text to leave
    // out.
    std::string token = extract_csrf_token(page);
    // The page carries the token in its meta tag; the log shows the page without it.
    log_http_rx(response->status, response->headers, page, {token});
    // Reached only for a status below 400, so an error page leaves the caller's map untouched.
    merge_set_cookies(cookies, response->set_cookies);
    return token;
}

Result<void> login(const HttpClient& http, std::string_view base_url, std::string_view username,
                   std::string_view password, CookieMap& cookies) {
    const std::string base = trim_base_url(base_url);
    const std::string url = base + "/api/auth/login";
    const HttpHeaders headers =
        api_headers(ApiHeaderSet::Login, {.base_url = base, .cookie = cookie_header(cookies)});
    const std::string body = login_body(username, password);
    // The logged body is built separately with a placeholder for the password; `body` itself goes
    // only into the request.
    log_http_tx("POST", url, headers, login_body(username, kRedacted));
    auto response = http.perform({"POST", url, headers, body});
    if (!response) {
        return fail(CoreError::http(response.error().message));
    }
    if (response->status >= 400) {
        return fail(CoreError::http(http_status_message(*response)));
    }
    const std::string text = response->text();
    log_http_rx(response->status, response->headers, text);
    // Cookies are merged before the body is judged, so a refusal sent with a status below 400
    // still updates the map.
    merge_set_cookies(cookies, response->set_cookies);
    return read_login_answer(text);
}

Result<void> switch_account(const HttpClient& http, std::string_view base_url,
                            std::string_view csrf_token, std::string_view account_id,
                            CookieMap& cookies) {
    const std::string base = trim_base_url(base_url);
    const std::string url = base + with_query("/api/accounts/switch", {{"accountId", account_id}});
    // The token is sent as the caller passes it, and it may be empty when the login page had none.
    const HttpHeaders headers =
        api_headers(ApiHeaderSet::Switch,
                    {.base_url = base, .csrf_token = csrf_token, .cookie = cookie_header(cookies)});
    log_http_tx("POST", url, headers, {});
    auto response = http.perform({"POST", url, headers, {}});
    if (!response) {
        return fail(CoreError::http(response.error().message));
    }
    const std::string text = response->text();
    log_http_rx(response->status, response->headers, text);
    // Unlike in `login`, logging and merging come before the status check, so an answer of 400 or
    // more also leaves its cookies in the map.
    merge_set_cookies(cookies, response->set_cookies);
    if (response->status >= 400) {
        stderr_line(fmt::format("[auth] switch_account got {} for account {}: {}", response->status,
                                account_id, text));
    }
    return {};
}

}  // namespace velquor::dxtrade

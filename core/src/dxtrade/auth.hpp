#pragma once

#include <string>
#include <string_view>

#include "broker/result.hpp"
#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/http_client.hpp"

// The session side of the DXtrade login: login page, login and account switch. The connect
// sequence calls these with its own cookie map before any `DxTradeClient` exists.
namespace velquor::dxtrade {

/// `base_url` without its trailing "/" characters.
std::string trim_base_url(std::string_view base_url);

/// The content of the first `name="csrf"` meta tag: the text after the first `content="` that
/// follows the marker, up to the next double quote. Exact, case-sensitive; empty when absent.
std::string extract_csrf_token(std::string_view page);

/// {"password":...,"username":...}, compact, members in name order.
std::string login_body(std::string_view username, std::string_view password);

/// "HTTP {status} from {url}: {body}", the message of an error status.
std::string http_status_message(const HttpResponse& response);

/// GETs the login page with the navigation headers, stores its cookies in `cookies` and
/// returns the CSRF token (empty when the page has none). A status of 400 or more or no answer
/// is an `Http` error, and the answer's cookies are then not kept.
Result<std::string> fetch_login_page(const HttpClient& http, std::string_view url,
                                     CookieMap& cookies);

/// Judges the body of a login answer below 400: success only when it is JSON whose
/// "/loginInfoTO/successful" is the boolean true; otherwise a `Login` error quoting the parse
/// failure or the answer.
Result<void> read_login_answer(std::string_view text);

/// POSTs the credentials to base_url + "/api/auth/login" with the login headers and stores the
/// answer's cookies. Fails with `Http` for no answer or a status of 400 or more, and as
/// `read_login_answer` says for the body.
Result<void> login(const HttpClient& http, std::string_view base_url, std::string_view username,
                   std::string_view password, CookieMap& cookies);

/// POSTs base_url + "/api/accounts/switch?accountId=..." with the switch headers and stores the
/// answer's cookies. Any answer is success; one of 400 or more also writes an "[auth]" line to
/// standard error. Only a missing answer fails (`Http`).
Result<void> switch_account(const HttpClient& http, std::string_view base_url,
                            std::string_view csrf_token, std::string_view account_id,
                            CookieMap& cookies);

}  // namespace velquor::dxtrade

// Login, account switch, the header sets as the server receives them, and what the logs show.
#include <gtest/gtest.h>

#include "dxtrade/auth.hpp"
#include "dxtrade/header_sets.hpp"
#include "loopback_fixture.hpp"
#include "order_tickets.hpp"

namespace velquor::dxtrade::loopback {
namespace {

using ::velquor::testing_support::ticket;

using Headers = std::vector<dxsim::RecordedHeader>;

// The headers the client chose, without the ones libcurl adds itself (Host, User-Agent,
// Content-Length), after checking that those appear exactly once with the right user agent.
Headers chosen_headers(const dxsim::RecordedRequest& request) {
    Headers chosen;
    int host = 0;
    int agent = 0;
    // The loop keeps the order of arrival, and the callers compare the whole vector with ==. A
    // header that moves, repeats or changes the spelling of its name therefore fails the
    // comparison just as a wrong value does.
    for (const auto& h : request.headers) {
        if (h.name == "Host") {
            ++host;
        } else if (h.name == "User-Agent") {
            ++agent;
            EXPECT_EQ(h.value, kUserAgent);
        } else if (h.name != "Content-Length") {
            // Content-Length is dropped without being counted, while the other two are counted and
            // checked below.
            chosen.push_back(h);
        }
    }
    EXPECT_EQ(host, 1) << request.target;
    EXPECT_EQ(agent, 1) << request.target;
    return chosen;
}

// The raw literal ends at the first bracket followed by a quote, so the quotes and the opening
// bracket inside the value need no escapes.
const std::string kSecChUa = R"("Not(A:Brand";v="99", "Google Chrome";v="133", "Chromium";v="133")";

// The API headers with the values this session must send; "-" marks a header the kind omits.
Headers expected_api_headers(bool csrf, bool tracking, const std::string& base,
                             const std::string& token, const std::string& cookie) {
    // Five headers open the set and nine close it, so a request has 14 with both flags off, 15
    // with the token and 16 with the tracking id as well. The position of each entry is part of
    // the expectation.
    Headers h = {{"Content-Type", "application/json; charset=UTF-8"},
                 {"Accept", "*/*"},
                 {"Accept-Language", "en-US,en;q=0.9"},
                 {"Accept-Encoding", "gzip, deflate, br, zstd"},
                 {"X-Requested-With", "XMLHttpRequest"}};
    // The flag decides, not the token: with csrf set and an empty token the header is still
    // expected, with an empty value. With csrf off the token argument is ignored.
    if (csrf) {
        h.push_back({"X-CSRF-Token", token});
    }
    if (tracking) {
        h.push_back({"X-Atmosphere-tracking-id", "trk-7Q2"});
    }
    // Origin is the bare base URL, while Referer is the same URL with one slash added, so base
    // must come in without a trailing slash.
    const Headers tail = {{"Sec-CH-UA", kSecChUa},
                          {"Sec-CH-UA-Mobile", "?0"},
                          {"Sec-CH-UA-Platform", R"("Linux")"},
                          {"Sec-Fetch-Dest", "empty"},
                          {"Sec-Fetch-Mode", "cors"},
                          {"Sec-Fetch-Site", "same-origin"},
                          {"Origin", base},
                          {"Referer", base + "/"},
                          {"Cookie", cookie}};
    h.insert(h.end(), tail.begin(), tail.end());
    return h;
}

class DxSessionLoopback : public LoopbackTest {};

TEST_F(DxSessionLoopback, EveryRequestKindArrivesWithItsHeaderSetInOrder) {
    // Fixed cookie values let the Cookie headers below be written out in full. They must be set
    // before restart_sim receives the options, and the client must connect after the restart.
    options_.pre_session_cookie = "pre1";
    options_.session_cookie = "sess1";
    options_.device_cookie = "dev1";
    restart_sim(options_);
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // The switch sends the token without the tracking id and the history request sends both.
    // Together with the page load and the login from connect(), this covers the navigation set and
    // the three API variants.
    ASSERT_TRUE(client->switch_account("DEMO-1002").has_value());
    ASSERT_TRUE(client->request_order_history(1, 2).has_value());
    const std::string base = base_url();
    const std::string token = sim().csrf_token();

    // A page load carries no Origin, Referer, Cookie or X-Requested-With. Because the comparison
    // is exact, one of these leaking in from the API set would fail the test.
    const Headers navigation = {
        {"Accept",
         "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
         "image/apng,*/*;q=0.8"},
        {"Accept-Language", "en-US,en;q=0.9"},
        {"Accept-Encoding", "gzip, deflate, br, zstd"},
        {"Sec-CH-UA", kSecChUa},
        {"Sec-CH-UA-Mobile", "?0"},
        {"Sec-CH-UA-Platform", R"("Linux")"},
        {"Sec-Fetch-Dest", "document"},
        {"Sec-Fetch-Mode", "navigate"},
        {"Sec-Fetch-Site", "none"},
        {"Sec-Fetch-User", "?1"},
        {"Upgrade-Insecure-Requests", "1"},
    };
    EXPECT_EQ(chosen_headers(only_request_to("/")), navigation);
    // Only the cookie from the login page exists when the login is sent; the other two come with
    // its answer.
    EXPECT_EQ(chosen_headers(only_request_to("/api/auth/login")),
              expected_api_headers(false, false, base, "", "DXPRE=pre1"));
    // The cookies are expected in name order, which is not the order in which the options above
    // set them.
    const std::string session_cookie = "DXPRE=pre1; DXTFID=dev1; JSESSIONID=sess1";
    EXPECT_EQ(chosen_headers(only_request_to("/api/accounts/switch")),
              expected_api_headers(true, false, base, token, session_cookie));
    EXPECT_EQ(chosen_headers(only_request_to("/api/orders/historyToOrders")),
              expected_api_headers(true, true, base, token, session_cookie));

    // libcurl's own headers come first; nothing else is added.
    const auto login_request = only_request_to("/api/auth/login");
    EXPECT_EQ(login_request.headers.front().name, "Host");
    EXPECT_EQ(login_request.headers[1].name, "User-Agent");
    // The 14 are the five opening and nine closing headers without token and tracking id; the 3
    // are Host, User-Agent and Content-Length.
    EXPECT_EQ(login_request.headers.size(), 14u + 3u);
}

TEST_F(DxSessionLoopback, EmptyCsrfTokenAndEmptyCookieAreStillSent) {
    // The page has a csrf meta tag without a content attribute. fetch_login_page is expected to
    // return an empty token for it, not an error.
    sim().set_fault(
        "/", dxsim::Fault::respond(200, R"(<meta name="csrf"><p>no token</p>)", "text/html"));
    HttpClient http;
    CookieMap cookies;
    const auto token = fetch_login_page(http, base_url(), cookies);
    ASSERT_TRUE(token.has_value()) << token.error().display();
    EXPECT_EQ(*token, "");
    EXPECT_TRUE(cookies.empty());

    // The client is built directly, not through connect(), so that it holds the empty token and an
    // empty cookie map.
    DxTradeClient client(base_url(), *token, kTrackingId, {}, std::string(kAccount));
    const auto reply = client.rest_call("GET", base_url() + "/api/suggest/multiasset", "");
    // A 401 is still a successful result here: rest_call hands back the status and leaves the
    // caller to judge it.
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->status, 401);  // the server judges the missing session
    const auto request = only_request_to("/api/suggest/multiasset");
    // libcurl removes a header given as a name and a colon with nothing after it; an empty value
    // has to be passed with a semicolon after the name to be sent at all.
    EXPECT_EQ(request.header("X-CSRF-Token"), "");
    EXPECT_EQ(request.header("Cookie"), "");
    // 5 opening headers, 9 closing ones, the token and the tracking id make 16, so the two empty
    // headers are counted as present and not just read as empty.
    EXPECT_EQ(chosen_headers(request).size(), 16u);
}

TEST_F(DxSessionLoopback, TrailingSlashesLeaveOneSlashBeforeEveryPath) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // The token and cookies are taken over from the connected client, so this second client works
    // in the same session and differs only in its base URL.
    DxTradeClient slashed(base_url() + "///", sim().csrf_token(), kTrackingId, client->cookies(),
                          std::string(kAccount));
    EXPECT_EQ(slashed.base_url(), base_url());
    ASSERT_TRUE(slashed.request_order_history(5, 6).has_value());
    CookieMap cookies;
    HttpClient http;
    // login() is a free function that takes its own base URL, so it has to handle the slash
    // separately from the client's constructor.
    ASSERT_TRUE(login(http, base_url() + "/", options_.user, options_.password, cookies));

    const auto history = only_request_to("/api/orders/historyToOrders");
    EXPECT_EQ(history.target, "/api/orders/historyToOrders?from=5&to=6");
    EXPECT_EQ(history.header("Origin"), base_url());
    EXPECT_EQ(history.header("Referer"), base_url() + "/");
    // One login came from connect() and one from the call above; back() picks the later one, which
    // was given the trailing slash.
    EXPECT_EQ(sim().requests_to("/api/auth/login").size(), 2u);
    EXPECT_EQ(sim().requests_to("/api/auth/login").back().header("Origin"), base_url());
}

TEST_F(DxSessionLoopback, LoginStoresTheSessionCookiesAndTheToken) {
    HttpClient http;
    CookieMap cookies;
    // The same map goes through both calls: the page load puts one cookie in it, and the login
    // adds two more.
    const auto token = fetch_login_page(http, base_url(), cookies);
    ASSERT_TRUE(token.has_value()) << token.error().display();
    EXPECT_EQ(*token, sim().csrf_token());
    EXPECT_EQ(cookies.size(), 1u);
    ASSERT_TRUE(login(http, base_url(), options_.user, options_.password, cookies));
    const auto issued = sim().issued_cookie_values();
    // This stops the test before the indexing below could run past the end. The values come in the
    // order page cookie, session cookie, device cookie.
    ASSERT_EQ(issued.size(), 3u);
    EXPECT_EQ(cookies,
              (CookieMap{{"DXPRE", issued[0]}, {"JSESSIONID", issued[1]}, {"DXTFID", issued[2]}}));
    // The body is compared as text, so the key order, password before username, and the absence of
    // spaces count too.
    EXPECT_EQ(only_request_to("/api/auth/login").body,
              R"({"password":"secret","username":"trader"})");
}

TEST_F(DxSessionLoopback, LoginFailuresAreLoginOrHttpErrors) {
    struct Case {
        const char* name;
        // When absent, the simulator gives its own answer to the credentials.
        std::optional<dxsim::Fault> fault;
        std::string user;
        std::string password;
        CoreError::Kind kind;
        std::string message;  // a prefix when it ends with "..."
    };
    const std::string url = base_url() + "/api/auth/login";
    // The 401 and 502 answers give an Http error with status, URL and body. A 200 whose body does
    // not hold successful as a JSON true gives a Login error, so the text "true" is a failure as
    // well.
    const Case cases[] = {
        {"wrong password", std::nullopt, "trader", "nope", CoreError::Kind::Login,
         R"(Login failed: {"loginInfoTO":{"reason":"INVALID_CREDENTIALS","successful":false}})"},
        {"unknown user", std::nullopt, "intruder", "secret", CoreError::Kind::Http,
         "HTTP 401 from " + url + R"(: {"errorCode":"UNAUTHORIZED","message":"Unknown user"})"},
        {"successful as text",
         dxsim::Fault::respond(200, R"({"loginInfoTO":{"successful":"true"}})"), "trader", "secret",
         CoreError::Kind::Login, R"(Login failed: {"loginInfoTO":{"successful":"true"}})"},
        {"no loginInfoTO", dxsim::Fault::respond(200, R"({"ok":true})"), "trader", "secret",
         CoreError::Kind::Login, R"(Login failed: {"ok":true})"},
        {"not JSON", dxsim::Fault::respond(200, "<html>maintenance</html>", "text/html"), "trader",
         "secret", CoreError::Kind::Login, "Failed to parse login response: ..."},
        {"gateway error", dxsim::Fault::respond(502, "Bad Gateway", "text/plain"), "trader",
         "secret", CoreError::Kind::Http, "HTTP 502 from " + url + ": Bad Gateway"},
    };
    for (const auto& c : cases) {
        // Clearing first keeps a fault from one case out of the next, so the cases can be
        // reordered.
        sim().clear_faults();
        if (c.fault) {
            sim().set_fault("/api/auth/login", *c.fault);
        }
        HttpClient http;
        CookieMap cookies;
        const auto result = login(http, base_url(), c.user, c.password, cookies);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name;
        if (c.message.ends_with("...")) {
            EXPECT_TRUE(
                result.error().message.starts_with(c.message.substr(0, c.message.size() - 3)))
                << c.name << ": " << result.error().message;
            // The expected text still includes its three dots here, so the real message must have
            // at least four characters after the prefix, which means the parser's detail has to be
            // there.
            EXPECT_GT(result.error().message.size(), c.message.size()) << c.name;
        } else {
            EXPECT_EQ(result.error().message, c.message) << c.name;
        }
    }
}

TEST_F(DxSessionLoopback, LoginPageErrorStatusIsAnHttpErrorAndKeepsNoCookies) {
    sim().set_fault("/", dxsim::Fault::respond(503, "down for maintenance", "text/plain"));
    HttpClient http;
    CookieMap cookies;
    const auto token = fetch_login_page(http, base_url(), cookies);
    ASSERT_FALSE(token.has_value());
    // The whole error is compared, so the URL in the message must be the base with its single
    // slash.
    EXPECT_EQ(token.error(),
              CoreError::http("HTTP 503 from " + base_url() + "/: down for maintenance"));
    EXPECT_TRUE(cookies.empty());
}

TEST_F(DxSessionLoopback, SwitchSucceedsOnAnyAnswerAndThenChangesTheActiveAccount) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    {
        // Each switch has its own capture, so the lines of one cannot be counted for the other.
        StderrCapture err;
        ASSERT_TRUE(client->switch_account("DEMO-1002").has_value());
        EXPECT_EQ(client->active_account(), "DEMO-1002");
        EXPECT_EQ(sim().current_account(), "DEMO-1002");
        EXPECT_TRUE(lines_containing(err.text(), "[auth]").empty());
    }
    {
        StderrCapture err;
        // The server refuses this account with a 403, yet the call succeeds and the active account
        // changes. The log line is the only sign of the refusal checked here.
        ASSERT_TRUE(client->switch_account("NOPE-9").has_value());
        EXPECT_EQ(client->active_account(), "NOPE-9");
        EXPECT_EQ(lines_containing(err.text(), "[auth]"),
                  std::vector<std::string>{
                      R"([auth] switch_account got 403 for account NOPE-9: )"
                      R"({"errorCode":"FORBIDDEN","message":"Account NOPE-9 is not available"})"});
    }
    sim().set_fault("/api/accounts/switch", dxsim::Fault::close_connection());
    // The request names an account other than the active one, so an update made before the answer
    // arrived would show up as DEMO-1001 below.
    const auto dropped = client->switch_account("DEMO-1001");
    ASSERT_FALSE(dropped.has_value());
    EXPECT_EQ(dropped.error().kind, CoreError::Kind::Http);
    EXPECT_EQ(client->active_account(), "NOPE-9");  // unchanged when no answer came
}

TEST_F(DxSessionLoopback, AccountIdWithQueryCharactersArrivesAsOneValue) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // Sent unescaped, the & would start a second parameter and the # would cut off the rest as a
    // fragment. The whole id must come back as a single pair.
    ASSERT_TRUE(client->switch_account("A&B=C #1?").has_value());
    const auto request = only_request_to("/api/accounts/switch");
    EXPECT_EQ(request.query_pairs(),
              (std::vector<std::pair<std::string, std::string>>{{"accountId", "A&B=C #1?"}}));
}

TEST_F(DxSessionLoopback, NoSecretReachesStandardError) {
    options_.password = "pw-SECRET-hunter2";
    options_.csrf_token = "csrf-SECRET-8d2b77";
    options_.pre_session_cookie = "pre-SECRET-5150";
    options_.session_cookie = "sess-SECRET-7f3a91";
    options_.device_cookie = "dev-SECRET-c0ffee";
    restart_sim(options_);

    // The capture starts before connect(), so the page with the token, the login body and the
    // cookies being set all fall into the captured text.
    StderrCapture err;
    auto client = connect();
    ASSERT_NE(client, nullptr);
    const auto placed = client->place_order(ticket("AAPL", "BUY", "LIMIT", 10, 150.0));
    ASSERT_TRUE(placed.has_value()) << placed.error().display();
    // place_order returns JSON text, and the chain id in it is what cancel_order needs.
    const auto chain = nlohmann::json::parse(*placed).at("orderChainId").get<std::string>();
    ASSERT_TRUE(client->cancel_order(kAccount, chain).has_value());
    ASSERT_TRUE(client->issue_short_locate("AAPL", 100).has_value());
    const std::string text = err.text();

    // The capture saw the traffic, including the places where the secrets would be.
    EXPECT_EQ(lines_containing(text, "[wire/http-tx]").size(), 6u);
    EXPECT_EQ(lines_containing(text, "[wire/http-rx]").size(), 6u);
    EXPECT_FALSE(lines_containing(text, R"(name="csrf" content="<redacted>")").empty());
    EXPECT_FALSE(lines_containing(text, R"("password":"<redacted>")").empty());
    EXPECT_FALSE(lines_containing(text, "set-cookie=<redacted>").empty());
    EXPECT_FALSE(lines_containing(text, "[sls] Cookie keys").empty());
    std::vector<std::string> secrets = sim().issued_cookie_values();
    secrets.push_back(options_.password);
    secrets.push_back(options_.csrf_token);
    // Three issued cookies, the password and the token make five. Without this check a short list
    // would let the loop below pass while testing less.
    ASSERT_EQ(secrets.size(), 5u);
    for (const auto& secret : secrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace velquor::dxtrade::loopback

// What the HTTP client does below the protocol: gzip, time limits, certificate checks.
#include <chrono>

#include <gtest/gtest.h>

#include "dxtrade/auth.hpp"
#include "loopback_fixture.hpp"

namespace velquor::dxtrade::loopback {
namespace {

// Adds nothing to LoopbackTest; it gives the tests here a suite name of their own.
class DxTransportLoopback : public LoopbackTest {};

TEST_F(DxTransportLoopback, GzipAnswersAreDecoded) {
    // The option is set before restart_sim() takes it, and the client connects afterwards, so the
    // search below goes to the simulator that has gzip switched on.
    options_.gzip_responses = true;
    restart_sim(options_);
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // Capturing starts after connect(), which keeps the login answers out of the text. The single
    // search then accounts for the one http-rx line expected below.
    StderrCapture err;
    const auto matches = client->search_symbol("SP");
    ASSERT_TRUE(matches.has_value()) << matches.error().display();
    ASSERT_EQ(matches->size(), 1u);
    EXPECT_EQ((*matches)[0].name, "SPY");
    const auto rx = lines_containing(err.text(), "[wire/http-rx]");
    ASSERT_EQ(rx.size(), 1u);
    // The two checks belong together: the header shows that the body was compressed on the wire,
    // and the readable JSON shows that it was decoded before the line was logged.
    EXPECT_NE(rx[0].find("content-encoding=gzip"), std::string::npos) << rx[0];
    EXPECT_NE(rx[0].find(R"(text={"root":{"suggests":[)"), std::string::npos) << rx[0];
}

TEST_F(DxTransportLoopback, AStalledAnswerEndsAtTheRequestTimeLimit) {
    auto client = connect(std::string(kAccount), std::nullopt,
                          HttpClientSettings{.request_timeout = std::chrono::milliseconds(800)});
    ASSERT_NE(client, nullptr);
    // The stall of 20 s is longer than the 15 s bound at the end, so a client that sat out the
    // answer would fail that check. With the limit of 800 ms the bound still leaves wide room for
    // a slow machine.
    sim().set_fault("/api/orders/cancel", dxsim::Fault::stall_for(std::chrono::seconds(20)));
    const auto started = std::chrono::steady_clock::now();
    const auto canceled = client->cancel_order(kAccount, "1");
    ASSERT_FALSE(canceled.has_value());
    EXPECT_EQ(canceled.error().kind, CoreError::Kind::Http);
    EXPECT_NE(canceled.error().message.find("timed out"), std::string::npos)
        << canceled.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST_F(DxTransportLoopback, FollowsAtMostFiveRedirectsKeepingTheirCookies) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // /hop1 -> /hop2 -> ... -> /hop6 -> the search endpoint; /hop3 also sets a cookie.
    for (int i = 1; i <= 6; ++i) {
        const std::string next = i < 6 ? "/hop" + std::to_string(i + 1)
                                       : "/api/suggest/multiasset?text=MS&instrumentTypes=STOCK"
                                         "&groupBy=NONE";
        sim().set_fault("/hop" + std::to_string(i),
                        dxsim::Fault::redirect(next, i == 3 ? "HOP=3; Path=/" : ""));
    }
    // Starting at /hop2 takes exactly five redirects, /hop2 to /hop6, before the search endpoint
    // answers. Starting at /hop1, as below, takes six and is one too many.
    const auto five = client->rest_call("GET", base_url() + "/hop2", "");
    ASSERT_TRUE(five.has_value()) << five.error().message;
    EXPECT_EQ(five->status, 200);
    EXPECT_NE(five->body.find(R"("name":"MSFT")"), std::string::npos) << five->body;
    // /hop3 is an intermediate answer on this path, so its cookie has to be stored while the
    // redirects are followed. It is read before the second call, which starts at /hop1 and could
    // set the cookie again.
    EXPECT_EQ(client->cookies().at("HOP"), "3");

    const auto six = client->rest_call("GET", base_url() + "/hop1", "");
    ASSERT_FALSE(six.has_value());
    EXPECT_NE(six.error().message.find("redirects"), std::string::npos) << six.error().message;
}

TEST_F(DxTransportLoopback, CertificatesAreAlwaysVerified) {
    // SSL_CERT_FILE is where OpenSSL looks for its default trusted certificates. Pointing it at
    // another CA leaves the simulator's certificate without a trusted issuer. The variable is set
    // before the client is built and, being declared first, outlives it.
    testing_support::ScopedEnv untrusted("SSL_CERT_FILE",
                                         test_certificates()->other_ca_file.string());
    HttpClient http;
    CookieMap cookies;
    const auto token = fetch_login_page(http, base_url(), cookies);
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error().kind, CoreError::Kind::Http);
    EXPECT_NE(token.error().message.find("certificate"), std::string::npos)
        << token.error().message;
    // An empty request list shows that the refusal came during the TLS handshake, before the
    // request for the login page was sent.
    EXPECT_TRUE(sim().requests().empty());
}

TEST_F(DxTransportLoopback, ConnectionsAreKeptAlive) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(client->request_order_history(i, i + 1).has_value());
    }
    // All seven requests (login page, login, five calls) went over the connections the
    // simulator accepted; one connection serves them all when keep-alive works.
    EXPECT_EQ(sim().requests().size(), 7u);
    EXPECT_EQ(sim().accepted_connections(), 1u);
}

// An answer larger than the body cap, or one that never ends, fails that exchange with the
// cap's own message instead of growing the process's memory; the client stays usable.
TEST_F(DxTransportLoopback, AnAnswerBodyOverTheCapFailsTheExchangeOnly) {
    // The cap is inclusive: 1024 * 1024 is 1,048,576 bytes, so the first case sends 1,048,577 and
    // must fail, while the answer at the end sends exactly 1,048,576 and must arrive whole.
    constexpr std::size_t kCap = 1024 * 1024;
    auto client = connect(std::string(kAccount), std::nullopt,
                          HttpClientSettings{.max_body_bytes = kCap});
    ASSERT_NE(client, nullptr);
    const struct {
        const char* name;
        dxsim::Fault fault;
    } cases[] = {
        {"a body one byte over", dxsim::Fault::respond(200, std::string(kCap + 1, ' '))},
        {"an endless body", dxsim::Fault::endless_body()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table entries are const, so the fault is copied before its count is changed.
        auto fault = c.fault;
        fault.times = 1;
        sim().set_fault("/api/positions", fault);
        const auto answer = client->rest_call("GET", base_url() + "/api/positions", "");
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().message, body_too_large_message(kCap));
        // The search follows on the same client at once. Bytes left over from the cut-off body
        // would spoil this answer if they were read as part of it.
        const auto next = client->search_symbol("SP");
        EXPECT_TRUE(next.has_value()) << next.error().display();
    }
    sim().set_fault("/api/positions", dxsim::Fault::respond(200, std::string(kCap, ' ')));
    const auto at_cap = client->rest_call("GET", base_url() + "/api/positions", "");
    ASSERT_TRUE(at_cap.has_value()) << at_cap.error().message;
    EXPECT_EQ(at_cap->body.size(), kCap);
}

TEST_F(DxTransportLoopback, ACertificateForAnotherHostIsRefused) {
    std::string url = base_url();
    url.replace(url.find("127.0.0.1"), 9, "localhost");
    HttpClient http;
    CookieMap cookies;
    const auto token = fetch_login_page(http, url, cookies);
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error().kind, CoreError::Kind::Http);
    EXPECT_NE(token.error().message.find("certificate"), std::string::npos)
        << token.error().message;
    EXPECT_TRUE(sim().requests().empty());
}

}  // namespace
}  // namespace velquor::dxtrade::loopback

// The short-locate requests, their messages and their "[sls]" lines.
#include <functional>

#include <gtest/gtest.h>

#include "loopback_fixture.hpp"

namespace velquor::dxtrade::loopback {
namespace {

// The "[sls] ..." lines without their timestamps.
std::vector<std::string> sls_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const auto& line : lines_containing(text, "[sls] ")) {
        // lines_containing has already selected lines with the tag, so find() succeeds and
        // substr() gets a valid position.
        lines.push_back(line.substr(line.find("[sls] ")));
    }
    return lines;
}

using Call = std::function<Result<void>(const DxTradeClient&)>;

struct Case {
    const char* name;
    Call call;
    // The path to disturb and what happens there; when absent, the simulator answers by itself.
    std::optional<std::pair<std::string, dxsim::Fault>> fault;
    std::optional<std::string> error;  // absent: success; a prefix when it ends with "..."
    // When absent, the log is not checked at all. A trailing "..." makes this a prefix too.
    std::optional<std::string> line;   // an "[sls]" line that must appear
};

class DxShortLocateLoopback : public LoopbackTest {
  protected:
    // The cases run in order against one client and one simulator, so a locate accepted in one
    // case stays accepted in the next. A failing ASSERT here returns from this helper only: the
    // remaining cases are skipped, but the calling test goes on.
    void run_cases(const DxTradeClient& client, const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            // Faults are removed between cases, while the locates in the simulator stay.
            sim().clear_faults();
            if (c.fault) {
                sim().set_fault(c.fault->first, c.fault->second);
            }
            // A new capture for each case keeps a line logged by an earlier one from satisfying
            // this one's check.
            StderrCapture err;
            const auto result = c.call(client);
            if (!c.error) {
                // The streamed text is evaluated only when the check fails, which is when there is
                // an error to read.
                EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().display();
            } else {
                ASSERT_FALSE(result.has_value()) << c.name;
                // Broker rejections and network failures share the kind Http, so only the message
                // tells them apart.
                EXPECT_EQ(result.error().kind, CoreError::Kind::Http) << c.name;
                if (c.error->ends_with("...")) {
                    const std::string prefix = c.error->substr(0, c.error->size() - 3);
                    EXPECT_TRUE(result.error().message.starts_with(prefix))
                        << c.name << ": " << result.error().message;
                    // The prefix has lost its dots here, so one further character is enough.
                    EXPECT_GT(result.error().message.size(), prefix.size()) << c.name;
                } else {
                    EXPECT_EQ(result.error().message, *c.error) << c.name;
                }
            }
            if (c.line) {
                const auto lines = sls_lines(err.text());
                // One matching line is enough; other "[sls]" lines from the same call are ignored.
                const bool found = std::ranges::any_of(lines, [&](const std::string& line) {
                    return c.line->ends_with("...")
                               ? line.starts_with(c.line->substr(0, c.line->size() - 3))
                               : line == *c.line;
                });
                EXPECT_TRUE(found) << c.name << ": no line " << *c.line;
            }
        }
    }
};

// The lambda copies its arguments because it runs later, inside run_cases, when the parameters of
// this function are gone. The two helpers below do the same.
Call issue(std::string symbol, std::int64_t quantity) {
    return [=](const DxTradeClient& c) { return c.issue_short_locate(symbol, quantity); };
}
// Accepting takes the id of the short-locate order, such as SLO-5000.
Call accept(std::string id) {
    return [=](const DxTradeClient& c) { return c.accept_short_locate(id); };
}
// Declining takes the locate id, such as L-5000, not the order id.
Call decline(std::string id) {
    return [=](const DxTradeClient& c) { return c.decline_short_locate(id); };
}

// Builds the fault entry of a Case: a fixed answer for one path, JSON unless another type is
// given.
std::pair<std::string, dxsim::Fault> answer(std::string path, unsigned status, std::string body,
                                            std::string type = "application/json") {
    return {std::move(path), dxsim::Fault::respond(status, std::move(body), std::move(type))};
}

TEST_F(DxShortLocateLoopback, IssueOutcomes) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    const std::string issue_path = "/api/shortlocate/issue";
    // A 200 counts as success unless its body reports a rejection, so the status QUEUED and even
    // an HTML body pass. The 400 with an error text is reported as a broker rejection, and a
    // closed connection as a failed issue. The first case expects the ids given to the first
    // locate of this test, so it should stay ahead of other issues that succeed.
    run_cases(
        *client,
        {
            {"taken", issue("AAPL", 300), std::nullopt, std::nullopt,
             R"([sls] issue response (200): {"locateId":"L-5000",)"
             R"("shortLocateOrderId":"SLO-5000","status":"PENDING"})"},
            {"unknown symbol, no message", issue("ZZZZ", 10), std::nullopt,
             "REJECTED: Short locate for ZZZZ rejected by broker (unknown error)",
             "[sls] issue REJECTED by server: unknown error"},
            {"not shortable", issue("GME", 10), std::nullopt,
             "REJECTED: Short locate for GME rejected by broker "
             "(No shares available for GME)",
             "[sls] issue REJECTED by server: No shares available for GME"},
            {"zero quantity", issue("AAPL", 0), std::nullopt,
             "REJECTED: Short locate for AAPL rejected by broker "
             "(Quantity must be positive)",
             std::nullopt},
            {"other status text", issue("AAPL", 1),
             answer(issue_path, 200, R"({"status":"QUEUED"})"), std::nullopt, std::nullopt},
            {"body not JSON", issue("AAPL", 1),
             answer(issue_path, 200, "<html>ok</html>", "text/html"), std::nullopt,
             "[sls] issue response (200): <html>ok</html>"},
            {"error status with an error text", issue("AAPL", 1),
             answer(issue_path, 400, R"({"error":"Locates closed"})"),
             "REJECTED: Short locate for AAPL rejected by broker (Locates closed)", std::nullopt},
            {"no answer", issue("AAPL", 1), std::pair{issue_path, dxsim::Fault::close_connection()},
             "Short locate issue failed: ...", "[sls] issue FAILED (network): ..."},
        });
}

TEST_F(DxShortLocateLoopback, AcceptAndDeclineOutcomes) {
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // Two locates are needed because one is accepted and the other declined below.
    ASSERT_TRUE(client->issue_short_locate("AAPL", 300).has_value());
    ASSERT_TRUE(client->issue_short_locate("MSFT", 20).has_value());
    const auto locates = sim().locates();
    // The ids below are read by index, so a missing locate has to end the test here.
    ASSERT_EQ(locates.size(), 2u);
    const std::string first_order = locates[0].order_id;
    const std::string first_locate = locates[0].locate_id;
    const std::string second_locate = locates[1].locate_id;
    // The order matters: the second case expects the locate to be ACCEPTED already by the first.
    // Its message names the locate id although the call passed the order id. An error answer with
    // readable text ends in that text, one with status ERROR and no message ends in "unknown
    // error", and an HTML error page leaves only the HTTP status.
    run_cases(
        *client,
        {
            {"accept pending", accept(first_order), std::nullopt, std::nullopt, std::nullopt},
            {"accept twice", accept(first_order), std::nullopt,
             "Short locate accept rejected: Locate " + first_locate + " is ACCEPTED", std::nullopt},
            {"accept unknown: empty message, error text", accept("SLO-404"), std::nullopt,
             "REJECTED: Short locate accept (SLO-404) rejected by broker "
             "(Unknown short locate order SLO-404)",
             std::nullopt},
            {"decline pending", decline(second_locate), std::nullopt, std::nullopt, std::nullopt},
            {"decline unknown", decline("L-0"), std::nullopt,
             "REJECTED: Short locate decline (L-0) rejected by broker (Unknown locate L-0)",
             std::nullopt},
            {"decline answered by an HTML error page", decline("L-1"),
             answer("/api/shortlocate/decline", 500, "<html>Internal error</html>", "text/html"),
             "Short locate decline failed: HTTP 500",
             "[sls] decline response (500): <html>Internal error</html>"},
            {"decline with status ERROR and no message", decline("L-1"),
             answer("/api/shortlocate/decline", 200, R"({"status":"ERROR"})"),
             "Short locate decline rejected: unknown error", std::nullopt},
        });
    // The list is fetched again, since the copy taken before the cases still holds the old states.
    EXPECT_EQ(sim().locates()[0].status, "ACCEPTED");
    EXPECT_EQ(sim().locates()[1].status, "DECLINED");
    // Three cases send an accept; front() is the first of them, the one that succeeded.
    EXPECT_EQ(sim().requests_to("/api/shortlocate/accept").front().query_pairs(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"accountId", "DEMO-1001"}, {"shortLocateOrderId", first_order}}));
}

TEST_F(DxShortLocateLoopback, LinesNameTheCookiesButNeverTheirValues) {
    options_.pre_session_cookie = "pre-7a";
    options_.session_cookie = "sess-7b";
    options_.device_cookie = "dev-7c";
    restart_sim(options_);
    auto client = connect();
    ASSERT_NE(client, nullptr);
    // The symbol has to be listed first, because an unknown one is rejected, as ZZZZ is in the
    // issue cases. Its & also tests the escaping in the URL.
    sim().add_instrument({7001, "A&B", "STOCK", "A and B Holdings", "NYSE", 12.5, 0.05, true});
    // Starting after connect() limits the capture to the output of the one issue call.
    StderrCapture err;
    ASSERT_TRUE(client->issue_short_locate("A&B", 100).has_value());
    // This is the full Cookie header as sent. The log may show only its length, here 12 + 2 + 13 +
    // 2 + 18 = 47 characters.
    const std::string cookie = "DXPRE=pre-7a; DXTFID=dev-7c; JSESSIONID=sess-7b";
    const auto lines = sls_lines(err.text());
    // One line for the request, one for the cookie names and one for the response.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[sls] POST " + base_url() +
                            "/api/shortlocate/issue?accountId=DEMO-1001&symbol=A%26B&quantity=100"
                            " (issue)");
    EXPECT_EQ(lines[1], R"([sls] Cookie keys: ["DXPRE", "DXTFID", "JSESSIONID"] (len=)" +
                            std::to_string(cookie.size()) + ")");
    EXPECT_TRUE(lines[2].starts_with("[sls] issue response (200): ")) << lines[2];
    for (const char* value : {"pre-7a", "sess-7b", "dev-7c"}) {
        // The search covers the whole captured text, including lines without the "[sls]" tag.
        EXPECT_EQ(err.text().find(value), std::string::npos) << value;
    }
    // The server decoded %26 back to & and took the symbol as one value.
    EXPECT_EQ(sim().locates().back().symbol, "A&B");
}

TEST_F(DxShortLocateLoopback, NoActiveAccountSendsAnEmptyAccountId) {
    // Without an account the client does not refuse the call itself; it sends the request with an
    // empty accountId and leaves the rejection to the server.
    auto client = connect(std::nullopt);
    ASSERT_NE(client, nullptr);
    const auto issued = client->issue_short_locate("AAPL", 5);
    ASSERT_FALSE(issued.has_value());
    EXPECT_EQ(issued.error().message,
              "REJECTED: Short locate for AAPL rejected by broker (Unknown account '')");
    EXPECT_FALSE(client->decline_short_locate("L-1").has_value());
    // The whole target is compared, so the order of the parameters counts, and accountId must be
    // present though empty.
    EXPECT_EQ(only_request_to("/api/shortlocate/issue").target,
              "/api/shortlocate/issue?accountId=&symbol=AAPL&quantity=5");
    EXPECT_EQ(only_request_to("/api/shortlocate/decline").target,
              "/api/shortlocate/decline?accountId=&locateId=L-1");
}

}  // namespace
}  // namespace velquor::dxtrade::loopback

// The whole connect sequence against the simulator over TLS, with short waits.
#include <gtest/gtest.h>

#include <sstream>

#include "credentials/memory_credential_store.hpp"
#include "dxtrade/auth.hpp"
#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/connect/connect.hpp"
#include "dxtrade/dxtrade_client.hpp"
#include "loopback_fixture.hpp"

namespace velquor::dxtrade::loopback {
namespace {

using namespace std::chrono_literals;

// Starts from the default faults and lets `set` change just the fields a test cares about. The
// parameter is a plain function pointer, so a lambda passed here must not capture anything.
dxsim::StreamFaults faults(void (*set)(dxsim::StreamFaults&)) {
    dxsim::StreamFaults f;
    set(f);
    return f;
}

constexpr const char* kLive = "LIVE-2002";

// Each test that goes through run_connect uses these waits. Anything not set here keeps its
// default from ConnectTimings, so a wait added there runs at full length until it is shortened
// here too.
ConnectTimings fast_timings() {
    ConnectTimings t;
    t.first_window = 3s;
    t.second_window = 300ms;
    t.sync_read_timeout = 1s;
    t.after_switch = 50ms;
    t.drain_window = 200ms;
    t.drain_read_timeout = 50ms;
    t.after_route_frame = 100ms;
    t.stream = {100ms, 30s};
    return t;
}

class ConnectTest : public LoopbackTest {
  protected:
    // The base SetUp has to run first, because sim() dereferences the simulator that it starts.
    // The second field is the paper flag: kAccount is a paper account and kLive is not.
    void SetUp() override {
        LoopbackTest::SetUp();
        sim().add_account({kAccount, true});
        sim().add_account({kLive, false});
    }

    // Without `account` the config has no account section at all, which is not the same as an
    // account with default values. Live trading stays off unless the test asks for it.
    Result<BrokerConnection> run_connect(std::optional<std::string> account,
                                         bool allow_live = false) {
        Config config;
        // The extra slash makes connect cope with a base URL that ends in one, while the request
        // checks still look for paths such as "/api/accounts/switch".
        config.broker.base_url = base_url() + "/";
        config.broker.username = options_.user;
        config.broker.password = options_.password;
        if (account) {
            config.account = AccountConfig{account, allow_live};
        }
        // Nothing is put into the store: user name and password reach connect through the config.
        MemoryCredentialStore store;
        return dxtrade::connect(config, store, fast_timings());
    }

    // A broker of another type makes the reference cast throw std::bad_cast, which fails the test.
    // The returned reference is good only as long as the connection that owns the broker.
    static const DxTradeClient& client(const BrokerConnection& c) {
        return dynamic_cast<const DxTradeClient&>(*c.broker);
    }
};

TEST_F(ConnectTest, ConfiguredAccountAlreadyCurrentKeepsTheFirstStream) {
    StderrCapture capture;
    auto connected = run_connect(kAccount);
    ASSERT_TRUE(connected.has_value()) << connected.error().display();
    // The text is copied as soon as connect has returned, so lines written later do not affect the
    // checks below.
    const std::string text = capture.text();
    EXPECT_EQ(sim().stream_tracking_ids().size(), 1u);
    // The client must carry the tracking id of the stream that stays open, here the only one.
    EXPECT_EQ(client(*connected).tracking_id(), sim().stream_tracking_ids().at(0));
    // The switch request goes out even though the account is already current; only the second
    // stream is saved.
    EXPECT_EQ(sim().requests_to("/api/accounts/switch").size(), 1u);
    EXPECT_EQ(lines_containing(text, "[connect] Account switch: target=DEMO-1001, current=Some(\"DEMO-1001\"), needs_new_ws=false").size(), 1u) << text;
    EXPECT_EQ(lines_containing(text, "[connect] Final short locate: 3 destinations, 0 requests").size(), 1u);
    EXPECT_EQ(connected->state.status, "Connected");
    EXPECT_EQ(client(*connected).active_account(), kAccount);
    // No routes and no user route: SMART goes out as a stream frame.
    const auto received = sim().stream_messages_received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0],
              R"({"body":{"settings":{"DEFAULT_ORDER_ROUTE_DEMO-1001 STOCK":"SMART"}},"type":"SAVE_USER_SETTINGS"})");
    EXPECT_EQ(client(*connected).default_stock_route(), "SMART");
    // The simulator applied the frame, so the route now exists on the server as well as in the
    // client.
    EXPECT_EQ(sim().user_settings().at("DEFAULT_ORDER_ROUTE_DEMO-1001 STOCK"), "SMART");
    EXPECT_EQ(lines_containing(text, "[connect] Final cookie keys: [\"DXPRE\", \"DXTFID\", \"JSESSIONID\"]").size(), 1u);

    auto receiver = connected->start_stream();
    ASSERT_TRUE(receiver.has_value());
    auto event = receiver->recv();  // a heartbeat at the latest after the 100 ms time-out
    EXPECT_TRUE(event.has_value());
}

// One destination stream means the second stream brings none, which the handshake line shows as 0.
// The final locate still has 3, so the destinations of the first stream must survive the change of
// stream.
TEST_F(ConnectTest, OtherAccountOpensASecondStreamAndRestoresDestinations) {
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) { f.destination_streams = 1; }));
    // A STOCK default route for the chosen account takes the place of the SMART fallback seen in
    // the test above.
    sim().set_default_routes({{kLive, {{"STOCK", "ARCA"}}}});
    StderrCapture capture;
    auto connected = run_connect(kLive, true);
    ASSERT_TRUE(connected.has_value()) << connected.error().display();
    const std::string text = capture.text();
    const auto ids = sim().stream_tracking_ids();
    ASSERT_EQ(ids.size(), 2u);
    // After the switch the client has to use the second stream's id; keeping ids[0] would tie it
    // to the stream that was replaced.
    EXPECT_EQ(client(*connected).tracking_id(), ids[1]);
    EXPECT_EQ(lines_containing(text, "needs_new_ws=true").size(), 1u);
    EXPECT_EQ(lines_containing(text, "reason=account_switch").size(), 1u);
    EXPECT_EQ(lines_containing(text, "[connect] New WS handshake: 0 destinations, 0 requests").size(), 1u);
    EXPECT_EQ(lines_containing(text, "[connect] Final short locate: 3 destinations, 0 requests").size(), 1u);
    EXPECT_EQ(connected->state.current_account_id(), kLive);
    EXPECT_EQ(client(*connected).default_stock_route(), "ARCA");
}

// The blocks share one simulator, and its stream faults stay set until they are replaced. Each
// block therefore sets its own before connecting.
TEST_F(ConnectTest, FailuresOfTheSequence) {
    // The server's Close before ACCOUNTS, after a closing handshake or with TCP cut at once
    // (no TLS close_notify): the Close itself decides.
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "closing handshake");
        dxsim::StreamFaults f;
        f.close_before_accounts = true;
        // Only the cut round sets a code and reason here, yet both rounds must end in the same
        // error text with "stale session".
        f.close_code = cut ? 1008 : 0;
        f.close_reason = cut ? "stale session" : "";
        f.cut_after_close = cut;
        sim().set_stream_faults(f);
        auto connected = run_connect(kAccount);
        ASSERT_FALSE(connected.has_value());
        EXPECT_EQ(connected.error().display(),
                  "WebSocket error: server closed connection during handshake (stale session)");
    }
    {
        // Clears the early Close left by the loop. Otherwise connect would fail in the handshake
        // and never reach the live account guard.
        sim().set_stream_faults({});
        auto connected = run_connect(kLive);
        ASSERT_FALSE(connected.has_value());
        // The guard's second value is the paper flag as the server reported it: false here, and no
        // value where the server said nothing.
        EXPECT_EQ(connected.error(), CoreError::live_account_guard(kLive, false));
    }
    {
        // A silent stream never names an account and the config has none either, so the guard
        // refuses with "unknown" instead of connecting to an account nobody has identified.
        sim().set_stream_faults(faults([](dxsim::StreamFaults& f) { f.silent = true; }));
        StderrCapture capture;
        auto connected = run_connect(std::nullopt);
        ASSERT_FALSE(connected.has_value());
        EXPECT_EQ(connected.error(), CoreError::live_account_guard("unknown", std::nullopt));
        EXPECT_TRUE(lines_containing(capture.text(), "[connect]").empty());
    }
}

TEST_F(ConnectTest, LiveGuardShowsAnAbsentPaperFlag) {
    // Uses the id that SetUp added, now with the flag left out of the message. The account is
    // paper in the simulator, but the client cannot see that and must treat a missing flag like a
    // live account.
    sim().add_account({kAccount, true, 100'000, false});  // ACCOUNTS without "paperMoney"
    {
        auto connected = run_connect(kAccount);
        ASSERT_FALSE(connected.has_value());
        EXPECT_EQ(connected.error(), CoreError::live_account_guard(kAccount, std::nullopt));
        EXPECT_EQ(connected.error().display(),
                  "live account guard: account DEMO-1001 is not a paper account "
                  "(paperMoney=None). Set allow_live = true to trade on live accounts.");
    }
    {
        // allow_live lets the account through, but the state keeps the flag empty instead of
        // filling in true or false.
        auto connected = run_connect(kAccount, true);
        ASSERT_TRUE(connected.has_value()) << connected.error().display();
        ASSERT_TRUE(connected->state.current.has_value());
        EXPECT_EQ(connected->state.current->paper_money, std::nullopt);
    }
}

TEST_F(ConnectTest, RouteGoesByRestWhenTheStreamIsClosedAndA403OnlyWarns) {
    // The server closes the stream right after its initial messages: the route frame cannot go.
    sim().set_stream_faults(faults([](dxsim::StreamFaults& f) { f.close_code = 1000; }));
    // The warning has to end with this exact text, so the answer's body is printed as received.
    const std::string forbidden = R"({"errorCode":"403","description":"Settings are locked"})";
    sim().set_fault("/api/users/settings", dxsim::Fault::respond(403, forbidden));
    StderrCapture capture;
    auto connected = run_connect(kAccount);
    ASSERT_TRUE(connected.has_value()) << connected.error().display();
    const std::string text = capture.text();
    EXPECT_EQ(lines_containing(text, "[connect] WARNING"),
              std::vector<std::string>{"[connect] WARNING: userSettings REST 403 " + forbidden})
        << text;
    // No frame reached the server, so the PUT checked below is the only way the route was sent.
    EXPECT_TRUE(sim().stream_messages_received().empty());

    const auto put = only_request_to("/api/users/settings");
    EXPECT_EQ(put.method, "PUT");
    // The REST body is the bare settings object, without the "body" and "type" wrapper that the
    // stream frame has.
    EXPECT_EQ(put.body, R"({"settings":{"DEFAULT_ORDER_ROUTE_DEMO-1001 STOCK":"SMART"}})");
    EXPECT_EQ(put.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(put.header("X-CSRF-Token"), sim().csrf_token());
    std::vector<std::string> order;
    // Only the relative order of these three headers is checked; other headers may stand anywhere
    // between them.
    for (const auto& header : put.headers) {
        if (header.name == "Content-Type" || header.name == "X-CSRF-Token" ||
            header.name == "Cookie") {
            order.push_back(header.name);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Content-Type", "X-CSRF-Token", "Cookie"}));
    std::vector<std::string> cookie_names;
    std::istringstream cookie(put.header("Cookie").value_or(""));
    // Splits the header at ';', skips one leading space and keeps what stands before '='. In "
    // DXTFID=x" the '=' is at index 7, so substr(1, 7 - 1) gives "DXTFID".
    for (std::string piece; std::getline(cookie, piece, ';');) {
        cookie_names.push_back(piece.substr(piece.starts_with(' ') ? 1 : 0,
                                            piece.find('=') - (piece.starts_with(' ') ? 1 : 0)));
    }
    EXPECT_EQ(cookie_names, (std::vector<std::string>{"DXPRE", "DXTFID", "JSESSIONID"}));

    // After the 403 the client still uses SMART for itself, while the server has stored nothing.
    // The two differ from here on, and connect counts that as success.
    EXPECT_EQ(client(*connected).default_stock_route(), "SMART");
    EXPECT_FALSE(sim().user_settings().contains("DEFAULT_ORDER_ROUTE_DEMO-1001 STOCK"));
}

TEST_F(ConnectTest, UserRouteAlreadySetSendsNoFrameAndNoRequest) {
    // A route the user chose must survive connecting, so neither the frame nor the PUT may go out.
    sim().set_user_setting("DEFAULT_ORDER_ROUTE_DEMO-1001 STOCK", "EDGX");
    struct Case {
        const char* name;
        std::map<std::string, std::map<std::string, std::string>> routes;
        std::optional<std::string> expected;
    };
    // The client's own route comes from the default routes alone. With none it stays empty, and
    // EDGX is not copied into it; with ARCA for STOCK it becomes ARCA, although the user's setting
    // says EDGX.
    const Case cases[] = {
        {"no default routes", {}, std::nullopt},
        {"default routes", {{kAccount, {{"STOCK", "ARCA"}}}}, "ARCA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().set_default_routes(c.routes);
        StderrCapture capture;
        auto connected = run_connect(kAccount);
        ASSERT_TRUE(connected.has_value()) << connected.error().display();
        EXPECT_EQ(client(*connected).default_stock_route(), c.expected);
        EXPECT_TRUE(sim().stream_messages_received().empty());
        EXPECT_TRUE(sim().requests_to("/api/users/settings").empty());
        EXPECT_TRUE(lines_containing(capture.text(), "[connect] WARNING").empty());
        EXPECT_EQ(sim().user_settings().at("DEFAULT_ORDER_ROUTE_DEMO-1001 STOCK"), "EDGX");
    }
}

// Runs the login steps and initial_sync by hand, because run_connect would put in the short waits.
// One read that waits out its time-out takes 15 s alone, so a total under 15 s proves that none
// did.
TEST_F(ConnectTest, InitialSyncWithTheFullWaitsEndsOnThePeriodicFigures) {
    auto http = std::make_unique<HttpClient>();
    // Both login steps work on this map, and it then supplies the stream's Cookie header. The
    // stream can therefore be opened only after the login.
    CookieMap cookies;
    ASSERT_TRUE(fetch_login_page(*http, base_url(), cookies).has_value());
    ASSERT_TRUE(login(*http, base_url(), options_.user, options_.password, cookies).has_value());
    auto opened = WsConnection::open(base_url(), cookie_header(cookies));
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    const ConnectTimings full;  // 12 s and 3 s windows, 15 s reads
    const auto start = std::chrono::steady_clock::now();
    auto synced = initial_sync(**opened, full);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(synced.has_value()) << synced.error().display();
    EXPECT_EQ(synced->state.current_account_id(), kAccount);
    EXPECT_EQ(synced->tracking_id, sim().stream_tracking_ids().at(0));
    // No read of the second window waited out the read time-out.
    EXPECT_LT(elapsed, full.sync_read_timeout);
}

}  // namespace
}  // namespace velquor::dxtrade::loopback

/*
 * Runs ibkr::connect against the simulated TWS of IbkrLoopback and checks the client id it takes,
 * the account it picks or refuses, the wording of its failures and the state it fills on success.
 * options() passes the fixture's own counter and log, so without a configured id the first connect
 * of a test uses 2001 and log lines can be compared exactly; the tests about the counter replace
 * it. Account choice and connect failures are table-driven: a row sets the configuration or
 * prepares the simulator, and one shared test body connects and examines the connection or its
 * error.
 */
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "ibkr/account_entry.hpp"
#include "ibkr_loopback.hpp"

namespace velquor::ibkr {
namespace {

using sim::RequestKind;
using ::testing::ElementsAre;

TEST_F(IbkrLoopback, ClientIdGrowsByOneWithEveryConnectOfTheRun) {
    // A configured id is a starting point and not a fixed value: 7 gives 7 and then 8, just as no
    // setting gives 2001 and then 2002.
    const struct {
        std::optional<std::int32_t> configured;
        int first;
        int second;
    } cases[] = {{std::nullopt, 2001, 2002}, {7, 7, 8}};
    for (const auto& c : cases) {
        // A new counter stands for a new run of the program. Both connects of a case share it
        // through the pointer in the options, so it has to outlive them.
        ClientIdCounter fresh_run;
        auto cfg = config();
        cfg.broker.client_id = c.configured;
        auto o = options();
        o.client_ids = &fresh_run;
        // Both connections stay open, as a reconnect's predecessor may still be known to TWS.
        auto first = ibkr::connect(cfg, o);
        auto second = ibkr::connect(cfg, o);
        ASSERT_TRUE(first) << first.error().display();
        ASSERT_TRUE(second) << second.error().display();
        // The log collects the lines of both cases, but the four ids 2001, 2002, 7 and 8 all
        // differ, so each line must appear exactly once.
        for (const int id : {c.first, c.second}) {
            EXPECT_EQ(
                log_.count(fmt::format("[ibkr] connecting to {} with client_id={}", address(), id)),
                1)
                << ::testing::PrintToString(log_.lines());
        }
    }
    // Two cases with two connects each make four successes in the shared log.
    EXPECT_EQ(log_.count("[ibkr] connected successfully (server_version=178)"), 4);
}

TEST_F(IbkrLoopback, ConnectsOfTheProcessShareTheDefaultCounter) {
    auto cfg = config();
    auto o = options();
    // A null counter makes connect() fall back to the one shared by the process. Other tests in
    // the same program may have advanced it already, so the first id is only known to be at least
    // 2001 and the step between the two ids is what counts.
    o.client_ids = nullptr;
    // The result is a temporary that is gone when the statement ends. The id still grows for the
    // next connect, although this connection is no longer held.
    ASSERT_TRUE(ibkr::connect(cfg, o));
    ASSERT_TRUE(ibkr::connect(cfg, o));
    std::vector<int> ids;
    const std::string prefix = fmt::format("[ibkr] connecting to {} with client_id=", address());
    for (const auto& line : log_.lines()) {
        if (line.starts_with(prefix)) {
            // The prefix stops right before the id, so the rest of the line is the number that
            // stoi() reads.
            ids.push_back(std::stoi(line.substr(prefix.size())));
        }
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_GE(ids[0], 2001);
    EXPECT_EQ(ids[1], ids[0] + 1);
}

// One row of the account table: the configured account and the live permission go in, the account
// expected to be current comes out.
struct AccountCase {
    const char* name;
    std::optional<std::string> configured;
    bool allow_live;
    const char* current;  // nullptr: the live account guard stops the connect
};

class IbkrAccountChoice : public IbkrLoopback, public ::testing::WithParamInterface<AccountCase> {};

// The simulator manages DU111, a paper account, and U222, a live one. A row without an expected
// account must fail at the guard; the other rows must connect with that account as the current
// one.
TEST_P(IbkrAccountChoice, PicksTheManagedAccountAndGuardsLiveOnes) {
    const auto& c = GetParam();
    auto connection = ibkr::connect(config(c.configured, c.allow_live), options());
    if (!c.current) {
        ASSERT_FALSE(connection);
        // U222 can be written out because the one row that expects a refusal configures it.
        // Comparing the error value and then its display text pins both the kind and the wording.
        EXPECT_EQ(connection.error(), CoreError::live_account_guard("U222", false));
        EXPECT_EQ(connection.error().display(),
                  "live account guard: account U222 is not a paper account "
                  "(paperMoney=Some(false)). Set allow_live = true to trade on live accounts.");
        // Nothing of the failed connect stays open.
        EXPECT_TRUE(eventually([&] { return sim_->session_count() == 0; }));
        return;
    }
    ASSERT_TRUE(connection) << connection.error().display();
    const auto& state = connection->state;
    ASSERT_TRUE(state.current);
    EXPECT_EQ(state.current->id, c.current);
    // Both managed accounts are listed in the same order whichever of them is current, so these
    // checks hold for all rows that connect.
    ASSERT_EQ(state.accounts.size(), 2u);
    EXPECT_EQ(state.accounts[0], account_entry("DU111"));
    EXPECT_EQ(state.accounts[1], account_entry("U222"));
    EXPECT_EQ(state.accounts[0].paper_money, true);
    EXPECT_EQ(state.accounts[1].paper_money, false);
    EXPECT_EQ(connection->broker->broker_name(), "ibkr");
}

// An account that TWS does not manage, such as U999, is no error: the choice falls back to DU111.
// The guard looks at the chosen account and not at the list, which is why the first three rows
// connect without permission although U222 is among the managed accounts.
INSTANTIATE_TEST_SUITE_P(
    Accounts, IbkrAccountChoice,
    ::testing::Values(AccountCase{"none_configured", std::nullopt, false, "DU111"},
                      AccountCase{"paper_configured", "DU111", false, "DU111"},
                      AccountCase{"not_managed", "U999", false, "DU111"},
                      AccountCase{"live_without_permission", "U222", false, nullptr},
                      AccountCase{"live_allowed", "U222", true, "U222"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the failure table. The cause may stand anywhere in the message, while the hint must
// be its very end.
struct FailureCase {
    const char* name;
    std::function<void(sim::TwsSim&)> arrange;
    const char* cause;  // part of the client's error text
    const char* hint;   // the end of the message
};

class IbkrConnectFailure : public IbkrLoopback,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(IbkrConnectFailure, NamesAddressClientIdCauseAndHint) {
    const auto& c = GetParam();
    // Prepares the running simulator before the connect. The configuration and the expected text
    // both take the port from address() afterwards, so they name the same one.
    c.arrange(*sim_);
    const auto connection = ibkr::connect(config(), options());
    ASSERT_FALSE(connection);
    const auto& error = connection.error();
    EXPECT_EQ(error.kind, CoreError::Kind::Configuration);
    const std::string head =
        fmt::format("Failed to connect to TWS/Gateway at {} (client_id=2001): ", address());
    EXPECT_TRUE(error.message.starts_with(head)) << error.message;
    EXPECT_NE(error.message.find(c.cause), std::string::npos) << error.message;
    EXPECT_TRUE(error.message.ends_with(c.hint)) << error.message;
    // The whole log is compared, so a success line written after the failed attempt would be
    // caught here.
    EXPECT_EQ(log_.lines(), std::vector<std::string>{fmt::format(
                                "[ibkr] connecting to {} with client_id=2001", address())});
}

// The hint depends on how far the connect got. With nobody listening it asks whether TWS is
// running at all; when a listener resets or closes the connection it suggests a rejected client id
// or handshake. A close right after the accept shows up as a read that could not fill its buffer.
INSTANTIATE_TEST_SUITE_P(
    Refusals, IbkrConnectFailure,
    ::testing::Values(
        FailureCase{"not_listening", [](sim::TwsSim& s) { s.refuse_connections(); },
                    "Connection refused",
                    " — is TWS/Gateway running and accepting API connections?"},
        FailureCase{"reset_during_handshake",
                    [](sim::TwsSim& s) { s.set_reset_during_handshake(true); }, "connection reset",
                    " — TWS/Gateway may have rejected the connection (duplicate client_id, or "
                    "handshake failed). Check that TWS is running and API connections are "
                    "enabled."},
        FailureCase{"closed_on_accept", [](sim::TwsSim& s) { s.set_close_on_accept(true); },
                    "fill whole buffer",
                    " — TWS/Gateway may have rejected the connection (duplicate client_id, or "
                    "handshake failed). Check that TWS is running and API connections are "
                    "enabled."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IbkrLoopback, ClientIdStillInUseIsNamedByTws) {
    auto first = connect(config());
    ASSERT_TRUE(first);
    // A second counter starts at 2001 again and so collides with `first`, which has to stay open
    // until the second connect has been refused.
    ClientIdCounter another_run;
    auto o = options();
    o.client_ids = &another_run;
    const auto second = ibkr::connect(config(), o);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().message.starts_with(fmt::format(
        "Failed to connect to TWS/Gateway at {} (client_id=2001): client id 2001 is already in "
        "use (TWS error 326",
        address())))
        << second.error().message;
    // The closing bracket ends the quoted TWS error. The hints in the table above end in a
    // question mark or a full stop, so an appended one would fail this check.
    EXPECT_TRUE(second.error().message.ends_with(")")) << "no hint: the cause is named";
}

TEST_F(IbkrLoopback, AddressWithoutPortFailsWithoutAHint) {
    auto cfg = config();
    // Without a port the address is refused for its form. The client id has been taken from the
    // counter by then, so the message can still name 2001.
    cfg.broker.gateway_address = "localhost";
    const auto connection = ibkr::connect(cfg, options());
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().display(),
              "config error: Failed to connect to TWS/Gateway at localhost (client_id=2001): "
              "address \"localhost\" is not host:port");
}

TEST_F(IbkrLoopback, LostConnectionWhileAskingForAccounts) {
    // The connection drops on the request for the accounts, after the handshake has succeeded. The
    // message therefore has its own beginning and not the "Failed to connect" of the earlier
    // stage.
    sim_->set_drop_on(RequestKind::ManagedAccounts);
    const auto connection = ibkr::connect(config(), options());
    ASSERT_FALSE(connection);
    EXPECT_TRUE(connection.error().message.starts_with("Failed to get managed accounts: "))
        << connection.error().message;
}

// The start-up snapshot: positions of the current account without closed ones, every open
// order of the login, and the account's money figures.
TEST_F(IbkrLoopback, SnapshotFillsTheFreshState) {
    auto connection = connect(config());
    ASSERT_TRUE(connection);
    const auto& state = connection->state;

    ASSERT_EQ(state.positions.size(), 1u) << "TSLA (0 shares) and U222's MSFT are left out";
    // The uid joins the account and the contract id. The cost is for the whole position: 100
    // shares at 150.50 make 15050.
    EXPECT_EQ(state.positions[0].uid, "DU111-265598");
    EXPECT_EQ(state.positions[0].symbol, "AAPL");
    EXPECT_EQ(state.positions[0].quantity, 100.0);
    EXPECT_EQ(state.positions[0].cost, 15050.0);

    ASSERT_EQ(state.orders.size(), 1u);
    const auto& manual = state.orders[0];
    EXPECT_EQ(manual.instrument, "MSFT");
    EXPECT_EQ(manual.order_id, "2000001") << "entered in TWS: order id 0, shown by permId";
    EXPECT_EQ(manual.order_chain_id, "2000001");
    EXPECT_EQ(manual.status, "WORKING");
    EXPECT_EQ(manual.side, "SELL");
    EXPECT_EQ(manual.tif, "GTC");
    EXPECT_EQ(manual.limit_price, 500.0);

    ASSERT_TRUE(state.metrics);
    EXPECT_EQ(state.metrics->net_liquidation, 1000000.0);
    EXPECT_EQ(state.metrics->cash_without_loan, 984950.0);
    EXPECT_EQ(state.metrics->stock_buying_power, 4000000.0);
    EXPECT_EQ(state.metrics->open_pl, 125.5);
    EXPECT_EQ(state.metrics->day_closed_pl, 40.25);
    EXPECT_EQ(state.metrics->day_net_pl, std::nullopt) << "only the P&L stream fills it";

    // The snapshot asks for each of these once. The P&L request is waited for instead, since it
    // may reach the simulator only after connect() has returned.
    EXPECT_EQ(sim_->request_count(RequestKind::Positions), 1);
    EXPECT_EQ(sim_->request_count(RequestKind::AllOpenOrders), 1);
    EXPECT_EQ(sim_->request_count(RequestKind::AccountSummary), 1);
    EXPECT_TRUE(sim_->wait_for_requests(RequestKind::Pnl, 1, kPatience));
    EXPECT_THAT(log_.lines(),
                ElementsAre(fmt::format("[ibkr] connecting to {} with client_id=2001", address()),
                            "[ibkr] connected successfully (server_version=178)"));
}

}  // namespace
}  // namespace velquor::ibkr

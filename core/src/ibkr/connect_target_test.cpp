/*
 * Checks the decisions of a connect that need no running TWS: address and client id, the hint
 * after a failure, and which account is used and whether it is paper money. Tests that expect
 * exact ids bring their own counter, because the process-wide one keeps its value from whatever
 * used it before.
 */
#include "ibkr/connect_target.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ibkr/account_entry.hpp"
#include "ibkr/connect.hpp"

namespace velquor::ibkr {
namespace {

// Passing `nullopt` leaves a field absent, which is how the tests reach the default address and
// id.
BrokerConfig ibkr_config(std::optional<std::string> address, std::optional<std::int32_t> id) {
    BrokerConfig broker;
    broker.broker_type = BrokerType::Ibkr;
    broker.gateway_address = std::move(address);
    broker.client_id = id;
    return broker;
}

TEST(ConnectTarget, EachAttemptOfARunAddsOneToTheClientId) {
    ClientIdCounter attempts;
    const auto defaults = ibkr_config(std::nullopt, std::nullopt);
    EXPECT_EQ(connect_target(defaults, attempts.next_attempt()),
              (ConnectTarget{"127.0.0.1:4002", 2001}));
    EXPECT_EQ(connect_target(defaults, attempts.next_attempt()),
              (ConnectTarget{"127.0.0.1:4002", 2002}));

    // The counter counts attempts, whatever each attempt was configured with.
    const auto configured = ibkr_config("10.0.0.5:7497", 7);
    // Two attempts were counted before this one, so the id is 7 + 2 = 9 although this
    // configuration is used for the first time.
    EXPECT_EQ(connect_target(configured, attempts.next_attempt()),
              (ConnectTarget{"10.0.0.5:7497", 9}));

    // A new counter starts at 0 again, giving 7 + 0 and then 7 + 1.
    ClientIdCounter fresh;
    EXPECT_EQ(connect_target(configured, fresh.next_attempt()).client_id, 7);
    EXPECT_EQ(connect_target(configured, fresh.next_attempt()).client_id, 8);
}

TEST(ConnectTarget, EveryConnectOfTheProcessSharesOneCounter) {
    // Only the step between two calls is checked, since the starting value depends on earlier use
    // in the same process.
    const std::int32_t first = process_client_ids().next_attempt();
    EXPECT_EQ(process_client_ids().next_attempt(), first + 1);
}

TEST(ConnectTarget, HugeClientIdWrapsInsteadOfOverflowing) {
    const auto top = ibkr_config(std::nullopt, std::numeric_limits<std::int32_t>::max());
    // 2147483647 + 1 comes out as -2147483648.
    EXPECT_EQ(connect_target(top, 1).client_id, std::numeric_limits<std::int32_t>::min());
}

TEST(ConnectFailureHint, FirstMatchingWordsChooseTheHint) {
    // The hints are written out in full here, so a change to the wording in `connect_failure_hint`
    // has to be repeated in this test.
    const std::string rejected =
        " — TWS/Gateway may have rejected the connection (duplicate client_id, or handshake "
        "failed). Check that TWS is running and API connections are enabled.";
    const std::string not_running = " — is TWS/Gateway running and accepting API connections?";
    const struct {
        const char* error;
        std::string hint;
    } cases[] = {
        {"TWS handshake failed: failed to fill whole buffer (TWS closed the connection)", rejected},
        {"read from TWS failed: connection reset by TWS: Connection reset by peer", rejected},
        {"connect failed: Connection refused (os error 111)", not_running},
        {"No connection could be made because the target machine actively refused it.",
         not_running},
        {"connection reset after Connection refused", rejected},  // the first rule wins
        {"connection refused", ""},                               // the words are exact
        {"cannot resolve tws.invalid: Name or service not known", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connect_failure_hint(c.error), c.hint) << c.error;
    }
}

TEST(AccountEntry, DuPrefixMarksPaperMoney) {
    AccountInfo paper;
    paper.id = "DU111";
    paper.account_code = "DU111";
    paper.currency = "USD";
    paper.paper_money = true;
    // Comparing the whole record also shows that fields not set above keep their defaults.
    EXPECT_EQ(account_entry("DU111"), paper);
    EXPECT_EQ(account_entry("U222").paper_money, false);
    // The prefix is case-sensitive, so a lower-case "du" counts as live, the stricter reading for
    // the guard in `connect`.
    EXPECT_EQ(account_entry("du333").paper_money, false);
    // Details the id cannot tell stay absent instead of being guessed.
    EXPECT_EQ(account_entry("U222").cash_type, std::nullopt);
    EXPECT_EQ(account_entry("U222").trade_asset_types, std::nullopt);
}

TEST(AccountEntry, ConfiguredAccountCountsOnlyWhenManaged) {
    const std::vector<std::string> managed = {"DU111", "U222"};
    EXPECT_EQ(choose_account(managed, std::nullopt), "DU111");
    EXPECT_EQ(choose_account(managed, "U222"), "U222");
    EXPECT_EQ(choose_account(managed, "U999"), "DU111");
    // Ids are compared exactly: "u222" is not "U222", so the first managed account is taken.
    EXPECT_EQ(choose_account(managed, "u222"), "DU111");
}

}  // namespace
}  // namespace velquor::ibkr

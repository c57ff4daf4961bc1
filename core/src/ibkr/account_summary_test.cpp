/*
 * Covers reading summary rows into metrics and then laying a P&L message over them. The tests
 * share the rows of two accounts, so each lookup also shows that the other account's rows are left
 * out. Where an `expected` value is built, the metrics are compared as a whole, and a field that
 * should have stayed absent fails the test too.
 */
#include "ibkr/account_summary.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "ibkr/pnl_metrics.hpp"

namespace velquor::ibkr {
namespace {

std::vector<tws::AccountSummaryValue> rows() {
    return {
        {"DU111", "AccountType", "INDIVIDUAL", ""},  // not a number: skipped
        {"DU111", "NetLiquidation", "1000000.00", "USD"},
        {"DU111", "TotalCashValue", "984950.00", "USD"},
        {"DU111", "BuyingPower", "4000000.00", "USD"},
        {"DU111", "EquityWithLoanValue", "999990.00", "USD"},
        {"DU111", "InitMarginReq", "3762.50", "USD"},
        {"DU111", "MaintMarginReq", "3010.00", "USD"},
        {"DU111", "AvailableFunds", "996237.50", "USD"},
        {"DU111", "SettledCash", "984950.00", "USD"},  // not one of the nine
        {"DU111", "UnrealizedPnL", "125.50", "USD"},
        {"DU111", "RealizedPnL", "40.25", "USD"},
        {"DU111", "RealizedPnL", "41.00", "BASE"},  // the last value of a tag wins
        {"U222", "NetLiquidation", "25000.00", "USD"},
        {"U222", "BuyingPower", "oops", "USD"},
    };
}

TEST(AccountSummary, NineTagsOfTheAccountFillTheMetrics) {
    AccountMetrics expected;
    expected.available_funds = 996237.5;
    expected.open_pl = 125.5;
    expected.equity = 999990.0;
    expected.initial_margin = 3762.5;
    expected.maintenance_margin = 3010.0;
    expected.net_liquidation = 1000000.0;
    expected.cash_without_loan = 984950.0;
    expected.stock_buying_power = 4000000.0;
    // RealizedPnL has a USD row of 40.25 and a later BASE row of 41.00. The currency is not looked
    // at, so the second overwrites the first.
    expected.day_closed_pl = 41.0;
    EXPECT_EQ(metrics_from_summary(rows(), "DU111"), expected);
}

TEST(AccountSummary, OnlyValuesThatReadAsNumbersCount) {
    AccountMetrics live;
    live.net_liquidation = 25000.0;
    // A bad value costs only its own field: U222 keeps its NetLiquidation of 25000.
    EXPECT_EQ(metrics_from_summary(rows(), "U222"), live) << "BuyingPower \"oops\" is skipped";
    // U333 has no rows at all, while the next check has a row without a number; both leave nothing
    // to look up.
    EXPECT_EQ(metrics_from_summary(rows(), "U333"), std::nullopt);
    EXPECT_EQ(metrics_from_summary({{"DU111", "AccountType", "INDIVIDUAL", ""}}, "DU111"),
              std::nullopt)
        << "no value kept means no metrics, not empty ones";
}

TEST(PnlMetrics, MessageReplacesOpenAndClosedPnlOfTheSummary) {
    const auto summary = metrics_from_summary(rows(), "DU111");
    ASSERT_TRUE(summary);

    // The message holds the day's, the open and the closed P&L in that order. Its 125.75 and 40.25
    // differ from the summary's 125.5 and 41.0, so the checks show which source won.
    const auto full = metrics_with_pnl(summary, {12.75, 125.75, 40.25});
    EXPECT_EQ(full.open_pl, 125.75);
    EXPECT_EQ(full.day_closed_pl, 40.25);
    EXPECT_EQ(full.day_net_pl, 12.75);
    EXPECT_EQ(full.net_liquidation, 1000000.0);
    // The rows do hold a SettledCash value, but that tag is not looked up, so this field stays
    // absent.
    EXPECT_EQ(full.settled_funds, std::nullopt);
    EXPECT_EQ(full.day_open_pl, std::nullopt);

    const auto bare = metrics_with_pnl(summary, {-2.75, std::nullopt, std::nullopt});
    EXPECT_EQ(bare.open_pl, std::nullopt) << "the summary's 125.5 is replaced by nothing";
    EXPECT_EQ(bare.day_closed_pl, 0.0) << "no realized P&L in the message reads as 0";
    EXPECT_EQ(bare.day_net_pl, -2.75);
}

// With no summary to start from, fields outside the three P&L figures must stay absent, which the
// whole-value comparison checks.
TEST(PnlMetrics, WithoutSummaryOnlyTheMessageFillsTheMetrics) {
    AccountMetrics expected;
    expected.day_net_pl = 3.0;
    expected.open_pl = 1.5;
    expected.day_closed_pl = 0.0;
    EXPECT_EQ(metrics_with_pnl(std::nullopt, {3.0, 1.5, std::nullopt}), expected);
}

}  // namespace
}  // namespace velquor::ibkr

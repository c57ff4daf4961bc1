#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ibkr/tws/connection.hpp"
#include "ibkr/tws/types.hpp"
#include "model/account_metrics.hpp"

namespace velquor::ibkr {

/// The group of every account-summary request.
inline constexpr std::string_view kSummaryGroup = "All";
/// The tags every account-summary request asks for, in this order.
inline constexpr std::string_view kSummaryTags =
    "AccountType,NetLiquidation,TotalCashValue,SettledCash,AccruedCash,BuyingPower,"
    "EquityWithLoanValue,PreviousEquityWithLoanValue,GrossPositionValue,RegTEquity,RegTMargin,"
    "SMA,InitMarginReq,MaintMarginReq,AvailableFunds,ExcessLiquidity,Cushion,FullInitMarginReq,"
    "FullMaintMarginReq,FullAvailableFunds,FullExcessLiquidity,LookAheadNextChange,"
    "LookAheadInitMarginReq,LookAheadMaintMarginReq,LookAheadAvailableFunds,"
    "LookAheadExcessLiquidity,HighestSeverity,DayTradesRemaining,Leverage,$LEDGER:ALL";

/// The money figures of `account` in summary rows: rows of other accounts and values that do
/// not read as numbers are skipped, the last value of a tag wins, and nine tags fill fields
/// (AvailableFunds, UnrealizedPnL, EquityWithLoanValue, InitMarginReq, MaintMarginReq,
/// NetLiquidation, TotalCashValue, BuyingPower, RealizedPnL). Absent when no value was kept.
std::optional<AccountMetrics> metrics_from_summary(
    const std::vector<tws::AccountSummaryValue>& rows, std::string_view account);

/// One account-summary request; absent when it fails or yields nothing for `account`.
/// Blocks until TWS answers or the client's request time-out.
std::optional<AccountMetrics> account_summary(tws::Connection& client, std::string_view account);

}  // namespace velquor::ibkr

/*
 * Turns the text rows of an account-summary answer into money figures that may each be absent. The
 * rows are first gathered into a map from tag to number and the wanted tags are then looked up, so
 * row order matters only when a tag repeats.
 */
#include "ibkr/account_summary.hpp"

#include <map>
#include <string>

#include "ibkr/tws/fields.hpp"

namespace velquor::ibkr {

std::optional<AccountMetrics> metrics_from_summary(
    const std::vector<tws::AccountSummaryValue>& rows, std::string_view account) {
    std::map<std::string, double, std::less<>> values;
    for (const auto& row : rows) {
        if (row.account != account) {
            continue;
        }
        if (const auto value = tws::parse_double(row.value)) {
            values[row.tag] = *value;
        }
    }
    // One number under any tag is enough to get past this: an account with only a SettledCash row
    // yields metrics in which the nine fields below are all absent.
    if (values.empty()) {
        return std::nullopt;
    }
    const auto tag = [&values](std::string_view name) -> std::optional<double> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<double>(it->second);
    };
    AccountMetrics metrics;
    metrics.available_funds = tag("AvailableFunds");
    // `kSummaryTags` does not name UnrealizedPnL or RealizedPnL; they arrive through its
    // `$LEDGER:ALL` entry.
    metrics.open_pl = tag("UnrealizedPnL");
    metrics.equity = tag("EquityWithLoanValue");
    metrics.initial_margin = tag("InitMarginReq");
    metrics.maintenance_margin = tag("MaintMarginReq");
    metrics.net_liquidation = tag("NetLiquidation");
    metrics.cash_without_loan = tag("TotalCashValue");
    metrics.stock_buying_power = tag("BuyingPower");
    metrics.day_closed_pl = tag("RealizedPnL");
    return metrics;
}

std::optional<AccountMetrics> account_summary(tws::Connection& client, std::string_view account) {
    const auto rows = client.account_summary(kSummaryGroup, kSummaryTags);
    if (!rows) {
        return std::nullopt;
    }
    return metrics_from_summary(*rows, account);
}

}  // namespace velquor::ibkr

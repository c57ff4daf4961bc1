#pragma once

#include <string>
#include <vector>

#include "journal/journal_rows.hpp"
#include "model/order.hpp"

namespace velquor::journal {

/// One symbol's day: orders with a fill, the shares filled, the realized P&L.
struct SymbolDay {
    std::string symbol;
    int fills = 0;
    double filled_quantity = 0;
    double realized = 0;

    bool operator==(const SymbolDay&) const = default;
};

/// A day per symbol (by name) and in total (symbol "Total").
struct DaySummary {
    std::vector<SymbolDay> symbols;
    SymbolDay total{"Total"};
};

/// The order a row stored: its JSON as written, or, when that is missing or unreadable, the
/// columns.
Order order_of(const JournalRow& row);

/// Sums the latest versions of a day's orders (`latest`, one row per order). The realized P&L
/// is the orders table's own first-in-first-out rule over the same orders.
DaySummary summarize(const std::vector<JournalRow>& latest);

/// One account's day.
struct AccountDay {
    std::string account;  // the rows' account_id, "" for none
    DaySummary summary;
};

/// `summarize` for each account's rows apart (`latest`, one row per order), so one account's
/// fill never closes another's lot. Accounts by id; one without a symbol line is left out.
std::vector<AccountDay> summarize_by_account(const std::vector<JournalRow>& latest);

/// The summary as an aligned table under the line "Day {date}".
std::string summary_text(const DaySummary& summary, const std::string& date);

/// One account (or none): `summary_text` of it. More: under "Day {date}", a section per
/// account, "Account {id}" above its table, an empty line between sections.
std::string summary_text(const std::vector<AccountDay>& accounts, const std::string& date);

}  // namespace velquor::journal

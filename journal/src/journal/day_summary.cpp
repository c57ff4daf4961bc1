/*
 * Rebuilds orders from journal rows and adds up their fills and realized P&L per symbol and in
 * total. Each row becomes an Order and goes into a map by its order key; the profit and loss is
 * worked out once over the whole map, then looked up by the same keys while the orders are summed.
 * Grouping by account happens before any of this, so each account gets its own lots. The text
 * functions only lay out finished sums.
 */
#include "journal/day_summary.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "history/realized_pnl.hpp"
#include "model/json.hpp"
#include "model/order_identity.hpp"

namespace velquor::journal {
namespace {

// The fallback for order_of: it copies the columns as they are, so a column without a value leaves
// the order's field without one.
Order order_from_columns(const JournalRow& row) {
    Order order;
    order.account = row.account_id;
    order.order_id = row.order_id;
    order.order_chain_id = row.order_chain_id;
    order.version = row.version;
    order.instrument = row.instrument;
    order.side = row.side;
    order.order_type = row.order_type;
    order.status = row.status;
    // The column holds a number: 0 becomes false and anything else true. Without a value the field
    // keeps its default.
    if (row.final_status) {
        order.final_status = *row.final_status != 0;
    }
    order.quantity = row.quantity;
    order.limit_price = row.limit_price;
    order.average_price = row.average_price;
    order.filled_quantity = row.filled_quantity;
    order.tif = row.tif;
    order.issue_time = row.issue_time;
    order.transaction_time = row.transaction_time;
    return order;
}

// Newest first by time text, ties in order-key order: the orders table's own list, so the
// first-in-first-out lots line up the same way.
std::vector<const Order*> newest_first(const std::map<std::string, Order>& by_key) {
    // The pointers refer to orders inside `by_key`, so the map has to outlive the list. Walking
    // the map gives key order, which the stable sort then keeps for equal times.
    std::vector<const Order*> list;
    for (const auto& [key, order] : by_key) {
        list.push_back(&order);
    }
    std::stable_sort(list.begin(), list.end(), [](const Order* a, const Order* b) {
        return order_time_text(*a) > order_time_text(*b);
    });
    return list;
}

// Finds the symbol's line or appends one with zero sums. The reference points into `days`, so a
// later call that appends can invalidate it; use it before asking for another symbol.
SymbolDay& day_of(std::vector<SymbolDay>& days, const std::string& symbol) {
    auto it = std::ranges::find(days, symbol, &SymbolDay::symbol);
    if (it == days.end()) {
        days.push_back({symbol});
        return days.back();
    }
    return *it;
}

// The header and the lines share the widths 12, 8, 14 and 16, so a change to one needs the same
// change in the other. The P&L carries its sign, as in +12.50.
std::string symbol_table(const DaySummary& summary) {
    std::string out = fmt::format("{:<12}{:>8}{:>14}{:>16}\n", "Symbol", "Fills", "Filled qty",
                                  "Realized P&L");
    const auto line = [](const SymbolDay& day) {
        return fmt::format("{:<12}{:>8}{:>14.1f}{:>+16.2f}\n", day.symbol, day.fills,
                           day.filled_quantity, day.realized);
    };
    for (const SymbolDay& day : summary.symbols) {
        out += line(day);
    }
    return out + line(summary.total);
}

}  // namespace

Order order_of(const JournalRow& row) {
    if (row.raw_json) {
        if (auto json = parse_json(*row.raw_json)) {
            // Local to this block, so whatever a failed read left in it is dropped and the columns
            // start from a fresh order. read_json_value gives back an error or nothing, hence the
            // `!` for success.
            Order order;
            if (!read_json_value(*json, order)) {
                return order;
            }
        }
    }
    return order_from_columns(row);
}

DaySummary summarize(const std::vector<JournalRow>& latest) {
    std::map<std::string, Order> by_key;
    for (const JournalRow& row : latest) {
        Order order = order_of(row);
        // An order without a key is left out. If two rows share a key, the later one in `latest`
        // replaces the earlier.
        if (const auto& key = order_key(order)) {
            by_key.insert_or_assign(*key, std::move(order));
        }
    }
    // Runs over all keyed orders before any are skipped below, so the lots are matched on the full
    // set.
    const PnlTable pnl = realized_pnl(newest_first(by_key));
    DaySummary summary;
    for (const auto& [key, order] : by_key) {
        // The size of the fill without its sign: -5 and 5 both add 5, and no quantity counts as 0.
        const double filled = std::fabs(order.filled_quantity.value_or(0));
        const auto realized = pnl.find(key);
        // An order is skipped only if it has neither a fill nor a P&L entry. One with an entry but
        // no filled quantity still gets its P&L summed, with 0 added to the fills.
        if (filled == 0 && realized == pnl.end()) {
            continue;
        }
        SymbolDay& day = day_of(summary.symbols, order.instrument.value_or("?"));
        // Adds the same amounts to the symbol and the total, so the two agree. An order counts as
        // one fill however much it filled: orders of 100 and 50 shares give 2 fills and 150
        // shares.
        for (SymbolDay* sum : {&day, &summary.total}) {
            sum->fills += filled > 0 ? 1 : 0;
            sum->filled_quantity += filled;
            sum->realized += realized != pnl.end() ? realized->second : 0;
        }
    }
    // The lines were added in order-key order, so they are sorted by name here.
    std::ranges::sort(summary.symbols, {}, &SymbolDay::symbol);
    return summary;
}

std::vector<AccountDay> summarize_by_account(const std::vector<JournalRow>& latest) {
    std::map<std::string, std::vector<JournalRow>> by_account;
    for (const JournalRow& row : latest) {
        // Rows with no account and rows with an empty one fall into the same group.
        by_account[row.account_id.value_or("")].push_back(row);
    }
    std::vector<AccountDay> days;
    for (const auto& [account, rows] : by_account) {
        DaySummary summary = summarize(rows);
        if (!summary.symbols.empty()) {
            days.push_back({account, std::move(summary)});
        }
    }
    return days;
}

std::string summary_text(const DaySummary& summary, const std::string& date) {
    return fmt::format("Day {}\n", date) + symbol_table(summary);
}

std::string summary_text(const std::vector<AccountDay>& accounts, const std::string& date) {
    // With one account the heading is left out. With none, an empty summary still prints the
    // header and a Total line of zeros.
    if (accounts.size() < 2) {
        return summary_text(accounts.empty() ? DaySummary{} : accounts.front().summary, date);
    }
    std::string out = fmt::format("Day {}\n", date);
    for (const AccountDay& account : accounts) {
        // Comparing addresses finds the first section, so the empty line comes only between
        // sections.
        if (&account != &accounts.front()) {
            out += "\n";
        }
        out += fmt::format("Account {}\n", account.account.empty() ? "(none)" : account.account);
        out += symbol_table(account.summary);
    }
    return out;
}

}  // namespace velquor::journal

/*
 * Reads journal rows from SQLite and assigns each to a New York calendar day. read_rows filters by
 * account and symbol in SQL, then reduces the rows to latest versions, then applies the dates in
 * memory, because an order's day comes from row_day and is not a stored column. The steps depend
 * on the query's newest-first order.
 */
#include "journal/journal_rows.hpp"

#include <chrono>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "history/new_york_day.hpp"
#include "history/sqlite_handle.hpp"

namespace velquor::journal {
namespace {

// The numbered parameters are each used twice but bound once; a null one switches its condition
// off. Descending id gives newest first, which latest_versions needs.
std::string select_sql() {
    return fmt::format(
        "SELECT {} FROM orders WHERE (?1 IS NULL OR account_id = ?1) AND (?2 IS NULL OR "
        "instrument = ?2) ORDER BY id DESC",
        journal_row_columns);
}

CoreError not_a_journal(const std::filesystem::path& path, const std::string& why) {
    return CoreError::io(fmt::format("{} is not an order journal ({})", path.string(), why));
}

bool bind_optional(SqliteStatement& statement, int index, const std::optional<std::string>& text) {
    return text ? statement.bind_text(index, *text) : statement.bind_null(index);
}

// Rows come newest first, so the first of each order is its latest version.
std::vector<JournalRow> latest_versions(std::vector<JournalRow> rows) {
    std::set<std::string> seen;
    std::vector<JournalRow> latest;
    for (JournalRow& row : rows) {
        // A row with neither id cannot be matched to others and is kept. `key` refers into `row`,
        // so it must be used before the move below.
        const auto& key = row.order_chain_id ? row.order_chain_id : row.order_id;
        if (key && !seen.insert(*key).second) {
            continue;
        }
        latest.push_back(std::move(row));
    }
    return latest;
}

bool within_dates(const JournalRow& row, const RowFilter& filter) {
    if (!filter.since && !filter.until) {
        return true;
    }
    // Zero-padded dates sort as text in calendar order, so plain string comparison is enough. A
    // row without a day fails as soon as either bound is set.
    const auto day = row_day(row);
    return day && (!filter.since || *day >= *filter.since) &&
           (!filter.until || *day <= *filter.until);
}

}  // namespace

Result<std::vector<JournalRow>> read_rows(const std::filesystem::path& path,
                                          const RowFilter& filter) {
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return fail(CoreError::io(fmt::format("no journal at {}", path.string())));
    }
    auto db = SqliteDb::open_read_only(path);
    if (!db) {
        return fail(not_a_journal(path, db.error()));
    }
    db->busy_timeout(5000);  // a writer's commit holds the lock only for a moment
    auto statement = db->prepare(select_sql());
    if (!statement) {
        return fail(not_a_journal(path, statement.error()));
    }
    if (!bind_optional(*statement, 1, filter.account) ||
        !bind_optional(*statement, 2, filter.symbol)) {
        return fail(CoreError::io(db->error_message()));
    }
    std::vector<JournalRow> rows;
    for (;;) {
        const StepResult step = statement->step();
        if (step == StepResult::Done) {
            break;
        }
        if (step == StepResult::Error) {
            return fail(CoreError::io(
                fmt::format("reading {} failed: {}", path.string(), db->error_message())));
        }
        rows.push_back(journal_row_at(*statement));
    }
    // Must precede the date filter. If an order's version 1 falls on the 4th and version 2 on the
    // 5th, asking for the 4th gives nothing; the other way round, the outdated version 1 would
    // appear as the latest.
    if (!filter.all_versions) {
        rows = latest_versions(std::move(rows));
    }
    std::erase_if(rows, [&filter](const JournalRow& row) { return !within_dates(row, filter); });
    return rows;
}

std::optional<std::string> row_day(const JournalRow& row) {
    for (const auto* time : {&row.transaction_time, &row.issue_time}) {
        if (*time) {
            // A text that names no instant is passed over like a missing one, so "t1" leads on to
            // the next time.
            if (auto day = new_york_day_of(**time)) {
                return day;
            }
        }
    }
    // Stored in UTC and, since a version keeps its first sighting, the day it was first seen.
    return new_york_day_of(row.logged_at);
}

// The shape and digits are checked first, so stoi gets nothing but digits and cannot throw. ok()
// then rejects impossible days: 2024-02-30 has the right form but is refused.
bool is_date(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    const std::chrono::year_month_day day{std::chrono::year{std::stoi(text.substr(0, 4))},
                                          std::chrono::month{static_cast<unsigned>(
                                              std::stoi(text.substr(5, 2)))},
                                          std::chrono::day{static_cast<unsigned>(
                                              std::stoi(text.substr(8, 2)))}};
    return day.ok();
}

std::optional<std::string> new_york_today() {
    return new_york_day(std::chrono::system_clock::now());
}

}  // namespace velquor::journal

#include "journal/journal_rows.hpp"

#include <chrono>
#include <ctime>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "history/sqlite_handle.hpp"

namespace velquor::journal {
namespace {

constexpr const char* kSelect =
    "SELECT id, logged_at, account_id, order_id, order_chain_id, version, instrument, side,"
    " order_type, status, final_status, quantity, limit_price, average_price, filled_quantity,"
    " tif, issue_time, transaction_time, raw_json FROM orders"
    " WHERE (?1 IS NULL OR account_id = ?1) AND (?2 IS NULL OR instrument = ?2)"
    " AND (?3 IS NULL OR date(logged_at, 'localtime') >= ?3)"
    " AND (?4 IS NULL OR date(logged_at, 'localtime') <= ?4)"
    " ORDER BY id DESC";

CoreError not_a_journal(const std::filesystem::path& path, const std::string& why) {
    return CoreError::io(fmt::format("{} is not an order journal ({})", path.string(), why));
}

bool bind_optional(SqliteStatement& statement, int index, const std::optional<std::string>& text) {
    return text ? statement.bind_text(index, *text) : statement.bind_null(index);
}

JournalRow row_of(const SqliteStatement& s) {
    JournalRow row;
    row.id = s.column_int64(0).value_or(0);
    row.logged_at = s.column_text(1).value_or("");
    row.account_id = s.column_text(2);
    row.order_id = s.column_text(3);
    row.order_chain_id = s.column_text(4);
    row.version = s.column_int64(5);
    row.instrument = s.column_text(6);
    row.side = s.column_text(7);
    row.order_type = s.column_text(8);
    row.status = s.column_text(9);
    row.final_status = s.column_int64(10);
    row.quantity = s.column_double(11);
    row.limit_price = s.column_double(12);
    row.average_price = s.column_double(13);
    row.filled_quantity = s.column_double(14);
    row.tif = s.column_text(15);
    row.issue_time = s.column_text(16);
    row.transaction_time = s.column_text(17);
    row.raw_json = s.column_text(18);
    return row;
}

// Rows come newest first, so the first of each order is its latest version.
std::vector<JournalRow> latest_versions(std::vector<JournalRow> rows) {
    std::set<std::string> seen;
    std::vector<JournalRow> latest;
    for (JournalRow& row : rows) {
        const auto& key = row.order_chain_id ? row.order_chain_id : row.order_id;
        if (key && !seen.insert(*key).second) {
            continue;
        }
        latest.push_back(std::move(row));
    }
    return latest;
}

}  // namespace

Result<std::vector<JournalRow>> read_rows(const std::filesystem::path& path,
                                          const RowFilter& filter) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return fail(CoreError::io(fmt::format("no journal at {}", path.string())));
    }
    auto db = SqliteDb::open_read_only(path);
    if (!db) {
        return fail(not_a_journal(path, db.error()));
    }
    db->busy_timeout(5000);  // a writer's commit holds the lock only for a moment
    auto statement = db->prepare(kSelect);
    if (!statement) {
        return fail(not_a_journal(path, statement.error()));
    }
    if (!bind_optional(*statement, 1, filter.account) ||
        !bind_optional(*statement, 2, filter.symbol) ||
        !bind_optional(*statement, 3, filter.since) ||
        !bind_optional(*statement, 4, filter.until)) {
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
        rows.push_back(row_of(*statement));
    }
    return filter.all_versions ? rows : latest_versions(std::move(rows));
}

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

std::string local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace velquor::journal

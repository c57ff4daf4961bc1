#include "history/order_journal.hpp"

#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "diag/debug_log.hpp"
#include "files/private_files.hpp"
#include "text/env_text.hpp"

namespace velquor {
namespace {

// Another program (a viewer, a backup) may hold the write lock for a moment; wait for it
// instead of losing rows.
constexpr int lock_wait_ms = 5000;

std::unexpected<CoreError> step_failed(std::string_view step, std::string_view error) {
    return fail(CoreError::io(fmt::format("{}: {}", step, error)));
}

Result<void> create_parent_folders(const std::filesystem::path& path) {
    if (!path.has_parent_path()) {
        return {};
    }
    if (const auto ec = create_private_folders(path.parent_path())) {
        return step_failed("Failed to create DB directory", os_error_text(ec.value()));
    }
    return {};
}

// SQLite creates the database with the process's default mode and gives its WAL and
// shared-memory files the database's mode, so the database is made private before SQLite
// sees it; leftovers of an earlier run are restricted too. Failures are not reported here:
// a file that cannot be created fails SQLite's open with its own message, and a file of
// another owner cannot be restricted but is still used.
void make_database_private(const std::filesystem::path& path) {
    (void)make_private_file(path);
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path companion = path;
        companion += suffix;
        (void)restrict_existing_file(companion);
    }
}

Result<SqliteDb> open_database(const std::filesystem::path& path) {
    make_database_private(path);
    auto db = SqliteDb::open(path);
    if (!db) {
        return step_failed("Failed to open orders DB", db.error());
    }
    db->busy_timeout(lock_wait_ms);
    if (auto wal = db->exec("PRAGMA journal_mode=WAL;"); !wal) {
        return step_failed("Failed to set WAL mode", wal.error());
    }
    if (auto table = db->exec(std::string(orders_schema_sql).c_str()); !table) {
        return step_failed("Failed to create orders table", table.error());
    }
    return std::move(*db);
}

bool bind_text(SqliteStatement& stmt, int index, const std::optional<std::string>& value) {
    return value ? stmt.bind_text(index, *value) : stmt.bind_null(index);
}

bool bind_int64(SqliteStatement& stmt, int index, std::optional<std::int64_t> value) {
    return value ? stmt.bind_int64(index, *value) : stmt.bind_null(index);
}

bool bind_double(SqliteStatement& stmt, int index, std::optional<double> value) {
    return value ? stmt.bind_double(index, *value) : stmt.bind_null(index);
}

std::optional<std::int64_t> flag_value(std::optional<bool> flag) {
    if (!flag) {
        return std::nullopt;
    }
    return *flag ? 1 : 0;
}

// The account the order belongs to. The event's account is only where it came in: the TWS
// order stream reports every order under the account current when the stream started.
const std::string& owning_account(const std::string& event_account, const Order& order) {
    return order.account && !order.account->empty() ? *order.account : event_account;
}

// Parameters in the column order of the insert statement.
bool bind_order(SqliteStatement& stmt, const std::string& account_id, const Order& o,
                const std::string& raw_json) {
    return stmt.bind_text(1, account_id) && bind_text(stmt, 2, o.order_id) &&
           bind_text(stmt, 3, o.order_chain_id) && bind_int64(stmt, 4, o.version) &&
           bind_text(stmt, 5, o.instrument) && bind_text(stmt, 6, o.side) &&
           bind_text(stmt, 7, o.order_type) && bind_text(stmt, 8, o.status) &&
           bind_int64(stmt, 9, flag_value(o.final_status)) &&
           bind_double(stmt, 10, o.quantity) && bind_double(stmt, 11, o.limit_price) &&
           bind_double(stmt, 12, o.average_price) && bind_double(stmt, 13, o.filled_quantity) &&
           bind_text(stmt, 14, o.tif) && bind_text(stmt, 15, o.issue_time) &&
           bind_text(stmt, 16, o.transaction_time) && stmt.bind_text(17, raw_json);
}

}  // namespace

std::filesystem::path orders_db_path_for_home(const char* home) {
    const std::filesystem::path base = home != nullptr ? home : ".";
    return base / ".local" / "share" / "velquor" / "orders.db";
}

std::filesystem::path orders_db_path() {
    const auto home = env_text("HOME");
    return orders_db_path_for_home(home ? home->c_str() : nullptr);
}

OrderJournal::OrderJournal(SqliteDb db, SqliteStatement insert)
    : db_(std::move(db)), insert_(std::move(insert)) {}

Result<OrderJournal> OrderJournal::open(const std::filesystem::path& path) {
    if (auto folders = create_parent_folders(path); !folders) {
        return fail(folders.error());
    }
    auto db = open_database(path);
    if (!db) {
        return fail(db.error());
    }
    auto insert = db->prepare(orders_insert_sql);
    if (!insert) {
        return step_failed("Failed to prepare order insert", insert.error());
    }
    return OrderJournal(std::move(*db), std::move(*insert));
}

void OrderJournal::note_failure(std::string text) {
    if (!failure_) {
        failure_ = std::move(text);
    }
}

bool OrderJournal::insert_row(const Row& row) {
    const std::string raw_json = write_order_json(*row.order);
    const bool stored = bind_order(insert_, owning_account(*row.account_id, *row.order),
                                   *row.order, raw_json) &&
                        insert_.step() == StepResult::Done;
    if (!stored) {
        note_failure(db_.error_message());
    }
    insert_.reset();
    return stored;
}

std::size_t OrderJournal::insert_each(std::span<const Row> rows) {
    std::size_t stored = 0;
    for (const Row& row : rows) {
        stored += insert_row(row) ? 1 : 0;
    }
    return stored;
}

bool OrderJournal::commit() {
    auto committed = db_.exec("COMMIT");
    if (committed) {
        return true;
    }
    note_failure(std::move(committed.error()));
    if (db_.in_transaction()) {
        (void)db_.exec("ROLLBACK");
    }
    return false;
}

std::vector<OrderJournal::Row> OrderJournal::rows_of(std::span<const OrderBatch> batches) {
    std::vector<Row> rows;
    for (const OrderBatch& batch : batches) {
        for (const Order& order : batch.orders) {
            rows.push_back({&batch.account_id, &order});
        }
    }
    return rows;
}

OrderJournal::Attempt OrderJournal::insert_in_transaction(std::span<const Row> rows) {
    Attempt attempt;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (insert_row(rows[i])) {
            ++attempt.stored;
        } else if (!db_.in_transaction()) {
            attempt.lost_at = i;
            break;
        }
    }
    return attempt;
}

std::size_t OrderJournal::write_rows(std::vector<Row> rows) {
    // A refused row normally undoes only itself. Some failures (a trigger's ROLLBACK, a full
    // disk) end the whole transaction instead: that row is dropped and the rest written again,
    // so no row is ever stored twice.
    while (true) {
        auto begun = db_.exec("BEGIN IMMEDIATE");
        if (!begun) {
            note_failure(std::move(begun.error()));
            break;
        }
        const Attempt attempt = insert_in_transaction(rows);
        if (attempt.lost_at) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*attempt.lost_at));
            continue;
        }
        if (commit()) {
            return attempt.stored;
        }
        break;
    }
    // Without a transaction every row commits on its own, so each failure stays local.
    return insert_each(rows);
}

std::size_t OrderJournal::write(std::span<const OrderBatch> batches) {
    std::vector<Row> rows = rows_of(batches);
    if (rows.empty()) {
        return 0;
    }
    const std::size_t total = rows.size();
    failure_.reset();
    const std::size_t stored = write_rows(std::move(rows));
    // A full disk or a read-only file must not stop the program, but the trader must be able
    // to find out why rows are missing.
    if (stored < total) {
        app_log(fmt::format("order journal: skipped {} of {} rows: {}", total - stored, total,
                            failure_.value_or("unknown error")));
    }
    return stored;
}

}  // namespace velquor

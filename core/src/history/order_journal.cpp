#include "history/order_journal.hpp"

#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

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
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return step_failed("Failed to create DB directory", os_error_text(ec.value()));
    }
    return {};
}

Result<SqliteDb> open_database(const std::filesystem::path& path) {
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

bool OrderJournal::insert_row(const Row& row) {
    const std::string raw_json = write_order_json(*row.order);
    const bool stored = bind_order(insert_, *row.account_id, *row.order, raw_json) &&
                        insert_.step() == StepResult::Done;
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
    if (db_.exec("COMMIT")) {
        return true;
    }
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

std::size_t OrderJournal::write(std::span<const OrderBatch> batches) {
    std::vector<Row> rows = rows_of(batches);
    if (rows.empty()) {
        return 0;
    }
    // A refused row normally undoes only itself. Some failures (a trigger's ROLLBACK, a full
    // disk) end the whole transaction instead: that row is dropped and the rest written again,
    // so no row is ever stored twice.
    while (db_.exec("BEGIN IMMEDIATE")) {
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

}  // namespace velquor

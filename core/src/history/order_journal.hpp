#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "broker/result.hpp"
#include "history/sqlite_handle.hpp"
#include "model/order.hpp"

namespace velquor {

/// The orders of one `Orders` event and the account they came in. An order that names its own
/// account is journalled under that account.
struct OrderBatch {
    std::string account_id;
    std::vector<Order> orders;
};

/// Creates the `orders` table when it is missing.
inline constexpr std::string_view orders_schema_sql =
    "CREATE TABLE IF NOT EXISTS orders (\n"
    "            id               INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            logged_at        TEXT NOT NULL DEFAULT (datetime('now')),\n"
    "            account_id       TEXT,\n"
    "            order_id         TEXT,\n"
    "            order_chain_id   TEXT,\n"
    "            version          INTEGER,\n"
    "            instrument       TEXT,\n"
    "            side             TEXT,\n"
    "            order_type       TEXT,\n"
    "            status           TEXT,\n"
    "            final_status     INTEGER,\n"
    "            quantity         REAL,\n"
    "            limit_price      REAL,\n"
    "            average_price    REAL,\n"
    "            filled_quantity  REAL,\n"
    "            tif              TEXT,\n"
    "            issue_time       TEXT,\n"
    "            transaction_time TEXT,\n"
    "            raw_json         TEXT,\n"
    "            UNIQUE(order_id, version)\n"
    "        );";

/// Stores one order version. A repeated (order_id, version) refreshes the earlier row in place:
/// it keeps its `id` and the `logged_at` of the first sighting, so a version fetched again
/// (a refresh after midnight, a reconnect) does not move to the day it was seen again.
inline constexpr std::string_view orders_insert_sql =
    "INSERT INTO orders (\n"
    "            account_id, order_id, order_chain_id, version,\n"
    "            instrument, side, order_type, status, final_status,\n"
    "            quantity, limit_price, average_price, filled_quantity,\n"
    "            tif, issue_time, transaction_time, raw_json\n"
    "        ) VALUES (\n"
    "            ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17\n"
    "        )\n"
    "        ON CONFLICT(order_id, version) DO UPDATE SET\n"
    "            account_id = excluded.account_id, order_chain_id = excluded.order_chain_id,\n"
    "            instrument = excluded.instrument, side = excluded.side,\n"
    "            order_type = excluded.order_type, status = excluded.status,\n"
    "            final_status = excluded.final_status, quantity = excluded.quantity,\n"
    "            limit_price = excluded.limit_price, average_price = excluded.average_price,\n"
    "            filled_quantity = excluded.filled_quantity, tif = excluded.tif,\n"
    "            issue_time = excluded.issue_time, transaction_time = excluded.transaction_time,\n"
    "            raw_json = excluded.raw_json";

/// $HOME/.local/share/velquor/orders.db, or ./.local/share/velquor/orders.db without HOME.
std::filesystem::path orders_db_path();

/// The database path for a given HOME value (nullptr: HOME is not set).
std::filesystem::path orders_db_path_for_home(const char* home);

/// The order history database, open and ready for inserts. Opening creates the parent
/// folders, opens the file, switches to the write-ahead journal, creates the table and
/// compiles the insert; a failure is an `Io` error whose message is the failed step's text,
/// e.g. "Failed to open orders DB: {error}". The folders it creates, the database and its
/// WAL and shared-memory files are open to their owner only (wider ones are restricted).
/// Movable, not copyable; one thread at a time.
class OrderJournal {
public:
    /// Opens (or creates) the database at `path`; see the class comment for the failures.
    static Result<OrderJournal> open(const std::filesystem::path& path);

    /// Writes all orders in one transaction, skipping rows SQLite refuses; returns rows stored.
    /// Skipped rows (a refused row, a full disk, a read-only file) are named in one debug log
    /// line, "order journal: skipped {n} of {total} rows: {SQLite's first error}"; rows
    /// committed before stay as they are.
    std::size_t write(std::span<const OrderBatch> batches);

private:
    struct Row {
        const std::string* account_id;
        const Order* order;
    };

    // Rows stored by one pass, or the row whose failure ended the transaction.
    struct Attempt {
        std::size_t stored = 0;
        std::optional<std::size_t> lost_at;
    };

    OrderJournal(SqliteDb db, SqliteStatement insert);

    static std::vector<Row> rows_of(std::span<const OrderBatch> batches);
    std::size_t write_rows(std::vector<Row> rows);
    void note_failure(std::string text);
    bool insert_row(const Row& row);
    Attempt insert_in_transaction(std::span<const Row> rows);
    std::size_t insert_each(std::span<const Row> rows);
    bool commit();

    SqliteDb db_;
    SqliteStatement insert_;
    std::optional<std::string> failure_;  // the first failure of the current write
};

}  // namespace velquor

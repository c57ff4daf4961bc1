/*
 * Wraps SQLite connections and prepared statements in owning, move-only handles that release them
 * on destruction. A connection is opened, statements are prepared on it, and each one is then
 * bound, stepped, read column by column and reset for its next run. Opening, exec and prepare
 * return SQLite's message text on failure, while binds and steps report only that they failed, and
 * the text is then read from the connection.
 */
#include "history/sqlite_handle.hpp"

#include <utility>

#include <sqlite3.h>

namespace velquor {

// The source is left with a null statement, so its destructor has nothing to finalize and the
// statement is released once.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)) {}

// The old statement is finalized before the new one is taken over; without the self-check, a
// self-move would finalize the statement it is meant to keep. Finalizing null does nothing.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

bool SqliteStatement::bind_null(int index) { return sqlite3_bind_null(stmt_, index) == SQLITE_OK; }

// SQLITE_STATIC makes SQLite keep the caller's pointer. A view whose data pointer is null binds
// SQL NULL, not an empty string.
bool SqliteStatement::bind_text(int index, std::string_view text) {
    return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool SqliteStatement::bind_int64(int index, std::int64_t value) {
    return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool SqliteStatement::bind_double(int index, double value) {
    return sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

// Everything except a row or the end becomes Error, including a busy database; the connection's
// error_message() gives the cause.
StepResult SqliteStatement::step() {
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return StepResult::Row;
        case SQLITE_DONE:
            return StepResult::Done;
        default:
            return StepResult::Error;
    }
}

// sqlite3_reset keeps the bindings, so they are cleared separately; this also drops the pointers
// that bind_text borrowed. Its return code only repeats the failure of the last step and is
// ignored.
void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::column_is_null(int index) const {
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

std::optional<std::string> SqliteStatement::column_text(int index) const {
    if (column_is_null(index)) {
        return std::nullopt;
    }
    // The text is fetched before its length, because fetching may convert the value and the byte
    // count must describe the converted UTF-8 text. Using that count keeps embedded zero bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::optional<std::int64_t> SqliteStatement::column_int64(int index) const {
    // SQLite reads NULL as 0 here, so without this check a missing value would look like a stored
    // zero.
    if (column_is_null(index)) {
        return std::nullopt;
    }
    return sqlite3_column_int64(stmt_, index);
}

std::optional<double> SqliteStatement::column_double(int index) const {
    if (column_is_null(index)) {
        return std::nullopt;
    }
    return sqlite3_column_double(stmt_, index);
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

// close_v2 defers the close until the last statement is finalized, so owners may be
// destroyed in any order.
SqliteDb::~SqliteDb() { sqlite3_close_v2(db_); }

SqliteResult<SqliteDb> SqliteDb::open(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    // One thread uses each connection, so SQLite's per-connection mutex is not needed.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite can hand back a connection even when opening fails, and it must still be closed;
    // taking ownership before the check covers both paths.
    SqliteDb db(raw);
    if (rc != SQLITE_OK) {
        // The pointer is null only when SQLite could not allocate the connection; then the text
        // has to come from the result code.
        return std::unexpected(raw != nullptr ? db.error_message() : sqlite3_errstr(rc));
    }
    return db;
}

SqliteResult<SqliteDb> SqliteDb::open_read_only(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    // Without the create flag, a missing file is an error instead of a new empty database.
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) {
        return std::unexpected(raw != nullptr ? db.error_message() : sqlite3_errstr(rc));
    }
    return db;
}

SqliteResult<void> SqliteDb::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) {
        return {};
    }
    // SQLite allocates this message, so it is copied before being freed; freeing null is harmless.
    std::string text = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return std::unexpected(std::move(text));
}

SqliteResult<SqliteStatement> SqliteDb::prepare(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused. Text holding no
    // statement, such as a lone comment, succeeds with a null statement.
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    SqliteStatement stmt(raw);
    if (rc != SQLITE_OK) {
        return std::unexpected(error_message());
    }
    return stmt;
}

void SqliteDb::busy_timeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

// SQLite switches autocommit off at BEGIN and back on at COMMIT or ROLLBACK, so "off" means a
// transaction is open.
bool SqliteDb::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// Returned as a copy, since later calls on the connection may overwrite SQLite's buffer.
std::string SqliteDb::error_message() const { return sqlite3_errmsg(db_); }

}  // namespace velquor

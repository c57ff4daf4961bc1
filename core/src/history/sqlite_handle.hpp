#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velquor {

/// A SQLite outcome; the error is SQLite's own message text.
template <class T>
using SqliteResult = std::expected<T, std::string>;

/// What one step of a statement produced.
enum class StepResult { Row, Done, Error };

/// Owns one compiled statement; finalized on destruction. Movable, not copyable. Used by one
/// thread at a time, like the connection it was prepared on.
class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    /// Binds SQL NULL to the 1-based parameter `index`; false when SQLite refuses.
    bool bind_null(int index);
    /// Binds `text` without copying it: it must stay alive until `reset()`.
    bool bind_text(int index, std::string_view text);
    bool bind_int64(int index, std::int64_t value);
    bool bind_double(int index, double value);

    /// Runs the statement to its next row or to its end.
    StepResult step();
    /// Makes the statement runnable again and clears every binding.
    void reset();

    /// Column `index` (0-based) of the current row; nothing when it is NULL.
    std::optional<std::string> column_text(int index) const;
    std::optional<std::int64_t> column_int64(int index) const;
    std::optional<double> column_double(int index) const;

    sqlite3_stmt* get() const noexcept { return stmt_; }

private:
    bool column_is_null(int index) const;

    sqlite3_stmt* stmt_ = nullptr;
};

/// Owns one SQLite connection; closed on destruction (after its statements, whatever their
/// order of destruction). Movable, not copyable. Used by one thread at a time.
class SqliteDb {
public:
    SqliteDb() = default;
    explicit SqliteDb(sqlite3* db) noexcept : db_(db) {}
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    /// Opens the database file at `path` read-write, creating it when missing.
    static SqliteResult<SqliteDb> open(const std::filesystem::path& path);
    /// Opens an existing database file read-only; a writer may keep writing meanwhile.
    static SqliteResult<SqliteDb> open_read_only(const std::filesystem::path& path);

    /// Runs one or more statements whose rows, if any, are discarded.
    SqliteResult<void> exec(const char* sql);
    /// Compiles the first statement of `sql`.
    SqliteResult<SqliteStatement> prepare(std::string_view sql);
    /// How long a statement waits for another connection's lock before failing as busy.
    void busy_timeout(int milliseconds);
    /// True while an explicit transaction is open (some errors make SQLite end it itself).
    bool in_transaction() const;
    /// SQLite's message for the connection's most recent failure.
    std::string error_message() const;

    sqlite3* get() const noexcept { return db_; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace velquor

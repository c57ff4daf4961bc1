// The journal's files on POSIX: their modes, and what a full disk or a read-only database
// does to the rows.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "file_text.hpp"

#include "diag/debug_log.hpp"
#include "history/journal_test_support.hpp"
#include "history/order_journal.hpp"
#include "scoped_umask.hpp"

namespace velquor {
namespace {

using journal_test::bare_order;
using journal_test::full_order;
using journal_test::open_for_test;
using journal_test::query_text;
using journal_test::read_rows;
using journal_test::ScratchDir;
using testing_support::mode_of;
using testing_support::ScopedUmask;

// With this mask a plain 0644 file or 0755 folder would keep its group and other read bits, so the
// owner-only modes checked below cannot come from the mask.
constexpr mode_t usual_umask = 022;

// Appends to the path's text without a separator: "orders.db" and "-wal" give "orders.db-wal",
// where operator/ would name a child of the database. An empty suffix gives the database itself.
std::filesystem::path with_suffix(std::filesystem::path path, const char* suffix) {
    path += suffix;
    return path;
}

using testing_support::read_text;

// Throws on failure because googletest's ASSERT macros need a function returning void; the
// exception still fails the calling test, with the journal's own message.
OrderJournal open_journal(const std::filesystem::path& db) {
    auto journal = OrderJournal::open(db);
    if (!journal) {
        throw std::runtime_error("journal did not open: " + journal.error().message);
    }
    return std::move(*journal);
}

// Rows without a version: a row stored twice would show as two rows.
std::vector<OrderBatch> numbered(const std::string& prefix, int count) {
    std::vector<Order> orders;
    for (int i = 0; i < count; ++i) {
        Order order = full_order(prefix + std::to_string(i), 1);
        // SQLite treats NULLs in a UNIQUE constraint as distinct, so without a version the
        // insert's conflict clause does not fire and every write of such an order adds a row.
        order.version.reset();
        orders.push_back(std::move(order));
    }
    return {{"ACC-1", std::move(orders)}};
}

// Ids in the order read_rows gives them, which the tests compare by position. A NULL id becomes
// "(null)" so that it still takes its place in the list.
std::vector<std::string> stored_ids(const std::filesystem::path& db) {
    std::vector<std::string> ids;
    for (const auto& row : read_rows(db)) {
        ids.push_back(row.order_id.value_or("(null)"));
    }
    return ids;
}

// The error_code overload does not throw, so a file that does not exist yet, such as a log nobody
// wrote to, counts as empty.
std::uintmax_t size_or_zero(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// While alive, no file of the process may grow past `bytes`: a write beyond fails with EFBIG
// instead of raising SIGXFSZ, which is what a full disk looks like to SQLite.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The old limit is read first because the new one starts as a copy of it and the
        // destructor needs it.
        getrlimit(RLIMIT_FSIZE, &saved_);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit and leaves the hard one alone, since an ordinary process may raise
        // its soft limit again up to the hard limit but cannot get a lowered hard limit back.
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Undoes the constructor in reverse: the limit goes up before the signal handler returns, so
    // no write in between can meet the low limit with SIGXFSZ active again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*saved_handler_)(int) = SIG_DFL;
};

// Starts from an empty home, so opening has to create all three nested folders as well as the
// database, and each one's mode is the journal's doing.
TEST(OrderJournalFiles, DatabaseWalAndSharedMemoryAreOwnerOnly) {
    ScopedUmask mask(usual_umask);
    ScratchDir home;
    const auto db = orders_db_path_for_home(home.path().c_str());
    auto journal = open_journal(db);
    ASSERT_EQ(journal.write(std::vector<OrderBatch>{{"ACC-1", {full_order("O-1", 1)}}}), 1u);

    // While the journal is open its WAL and shared-memory files exist beside it.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(mode_of(with_suffix(db, suffix)), 0600) << suffix;
    }
    for (const char* folder : {".local", ".local/share", ".local/share/velquor"}) {
        EXPECT_EQ(mode_of(home.path() / folder), 0700) << folder;
    }
}

// Asserting 0644 before the journal opens proves there is something to restrict. The earlier
// connection stays open throughout, so the closing write also shows that changing the modes does
// not disturb a database in use.
TEST(OrderJournalFiles, WiderFilesOfAnEarlierVersionAreRestricted) {
    ScopedUmask mask(usual_umask);
    ScratchDir dir;
    const auto db = dir.path() / "orders.db";
    // A connection of its own leaves world-readable files, WAL and shared memory included
    // while it stays open (as after a crash).
    SqliteDb earlier = open_for_test(db);
    ASSERT_TRUE(earlier.exec("PRAGMA journal_mode=WAL;").has_value());
    ASSERT_TRUE(earlier.exec(std::string(orders_schema_sql).c_str()).has_value());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ASSERT_EQ(mode_of(with_suffix(db, suffix)), 0644) << suffix;
    }

    auto journal = open_journal(db);

    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(mode_of(with_suffix(db, suffix)), 0600) << suffix;
    }
    EXPECT_EQ(journal.write(numbered("O-", 2)), 2u);
}

struct FullDiskCase {
    const char* name;
    rlim_t room;    // bytes the largest file may still grow by
    bool some_fit;  // whether rows written one by one fit into that room
};

// Fills the disk between two ordinary writes on one open journal. The first 20 rows must survive,
// the count returned while full must match what is really in the file, and the last three rows
// must go in once there is room.
TEST(OrderJournalFullDisk, RowsThatDoNotFitAreSkippedWithALogLineAndCommittedRowsStay) {
    const FullDiskCase cases[] = {{"no room at all", 0, false},
                                  {"room for a few rows", 64 * 1024, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto db = dir.path() / "orders.db";
        const auto log = dir.path() / "debug.log";
        ASSERT_TRUE(open_debug_log(log.string()).has_value());
        auto journal = open_journal(db);
        ASSERT_EQ(journal.write(numbered("before-", 20)), 20u);

        std::size_t stored_while_full = 0;
        {
            // RLIMIT_FSIZE caps the size of each file, not its growth, so the limit is built on
            // the largest file present. If the WAL were that file at 200000 bytes, a room of 65536
            // would set the limit to 265536; smaller files could also grow up to that size.
            const auto largest = std::max(
                {size_or_zero(db), size_or_zero(with_suffix(db, "-wal")), size_or_zero(log)});
            FileSizeLimit limit(largest + c.room);
            // A single row, a large batch and a single row again, 1002 in all. The ids repeat
            // between the writes, but without versions they do not replace each other.
            for (const int count : {1, 1000, 1}) {
                stored_while_full += journal.write(numbered("full-", count));
            }
        }
        // The limit ended with the block above, so this write uses the same connection after its
        // failures, and an unfinished transaction left behind would show here.
        ASSERT_EQ(journal.write(numbered("after-", 3)), 3u) << "the journal works again";

        EXPECT_EQ(query_text(db, "PRAGMA integrity_check"), "ok");
        const auto ids = stored_ids(db);
        ASSERT_EQ(ids.size(), 20u + stored_while_full + 3u);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(ids[static_cast<std::size_t>(i)], "before-" + std::to_string(i));
        }
        // The size check above guarantees at least 23 ids, so stepping back three is valid.
        // Parentheses build a vector from the iterator range; braces would make a vector of two
        // iterators.
        EXPECT_EQ(std::vector(ids.end() - 3, ids.end()),
                  (std::vector<std::string>{"after-0", "after-1", "after-2"}));
        const std::string lines = read_text(log);
        // The skipped count is left out of the search because it depends on how many rows fitted.
        EXPECT_NE(lines.find(" of 1000 rows: disk I/O error\n"), std::string::npos) << lines;
        if (c.some_fit) {
            EXPECT_GT(stored_while_full, 0u) << lines;
            EXPECT_LT(stored_while_full, 1002u);
        } else {
            EXPECT_EQ(stored_while_full, 0u);
            EXPECT_NE(lines.find("order journal: skipped 1 of 1 rows: disk I/O error\n"),
                      std::string::npos)
                << lines;
        }
    }
}

struct ReadOnlyCase {
    const char* name;
    mode_t db_mode;            // before opening
    mode_t folder_mode;        // before opening
    mode_t folder_mode_later;  // once open
    std::string outcome;       // of opening and writing four rows, as `write_four` says
};

// What opening `db` and writing four rows gives: rows stored and the debug log, or the
// open failure.
std::string write_four(const std::filesystem::path& db, const std::filesystem::path& folder,
                       mode_t folder_mode_later, const std::filesystem::path& log) {
    // The folder mode changes after opening and before writing, so a case can take rights away
    // from a journal that already holds its files open.
    auto journal = OrderJournal::open(db);
    ::chmod(folder.c_str(), folder_mode_later);
    if (!journal) {
        return "not opened: " + journal.error().message;
    }
    const std::size_t stored = journal->write(numbered("later-", 4));
    // An empty log leaves the text ending in "; ", so the expected "4 stored; " also proves that
    // nothing was logged.
    return std::to_string(stored) + " stored; " + read_text(log);
}

TEST(OrderJournalReadOnly, ReadOnlyFilesOrFoldersSkipRowsWithALogLineAndKeepTheirRows) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    const ReadOnlyCase cases[] = {
        {"read-only database", 0400, 0700, 0700,
         "0 stored; order journal: skipped 4 of 4 rows: attempt to write a readonly database\n"},
        // The files it has open stay writable.
        {"folder made read-only once open", 0600, 0700, 0500, "4 stored; "},
        {"read-only folder", 0600, 0500, 0500,
         "not opened: Failed to set WAL mode: attempt to write a readonly database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto folder = dir.path() / "velquor";
        const auto db = folder / "orders.db";
        const auto log = dir.path() / "debug.log";
        ASSERT_TRUE(open_debug_log(log.string()).has_value());
        // The journal is a temporary and closes at the end of this statement, so the modes below
        // are changed while no connection is open.
        ASSERT_EQ(open_journal(db).write(numbered("before-", 5)), 5u);
        ASSERT_EQ(::chmod(db.c_str(), c.db_mode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);

        const std::string outcome = write_four(db, folder, c.folder_mode_later, log);
        ::chmod(folder.c_str(), 0700);
        ::chmod(db.c_str(), 0600);

        // The modes were restored before any check, because reading the rows opens the database
        // again and a failed ASSERT would leave the test at once.
        EXPECT_EQ(outcome, c.outcome);
        const auto ids = stored_ids(db);
        // At least five, not exactly five: the case that stores four more rows ends with nine.
        ASSERT_GE(ids.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(ids[static_cast<std::size_t>(i)], "before-" + std::to_string(i));
        }
        EXPECT_EQ(query_text(db, "PRAGMA integrity_check"), "ok");
    }
}

}  // namespace
}  // namespace velquor

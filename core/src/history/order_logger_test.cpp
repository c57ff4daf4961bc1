/*
 * Runs the order logger end to end: a real thread writes batches into a SQLite file in a scratch
 * directory, and the stored rows are read back. Each test waits for the logger's outcome, through
 * finish() or the shared future, before it looks at the files, because the outcome becomes ready
 * only when the thread has ended. The cases cover a normal finish, a dropped handle, logging after
 * the finish, and a journal that cannot be opened.
 */
#include "history/order_logger.hpp"

#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "diag/debug_log.hpp"
#include "history/journal_test_support.hpp"

namespace velquor {
namespace {

using journal_test::full_order;
using journal_test::query_text;
using journal_test::read_rows;
using journal_test::ScratchDir;

// Only a guard against a hung logger; no test depends on how long writing takes.
constexpr std::chrono::hours hang_guard{1};

// Turns a failed start into an exception, which GoogleTest reports as a failure of the running
// test, so callers can use the handle without checking it.
OrderLogger start(const std::filesystem::path& path) {
    auto logger = start_order_logger(path);
    if (!logger) {
        throw std::runtime_error(logger.error().message);
    }
    return std::move(*logger);
}

// Ids are "batch-index", so batch 12 with count 10 gives "12-0" to "12-9"; they stay unique across
// batches and show where each row came from.
std::vector<Order> numbered_orders(int batch, int count) {
    std::vector<Order> orders;
    for (int i = 0; i < count; ++i) {
        orders.push_back(full_order(std::to_string(batch) + "-" + std::to_string(i), 1));
        orders.back().account.reset();  // journalled under its batch's account
    }
    return orders;
}

TEST(OrderJournalLogger, CreatesTheDatabaseUnderHome) {
    ScratchDir home;
    const auto db = orders_db_path_for_home(home.path().c_str());
    OrderLogger logger = start(db);
    logger.log("ACC-1", {full_order("O-1", 1)});

    const auto outcome = logger.finish(hang_guard);

    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / ".local/share/velquor/orders.db"));
    EXPECT_EQ(query_text(db, "PRAGMA journal_mode"), "wal");
    ASSERT_EQ(read_rows(db).size(), 1u);
    EXPECT_EQ(read_rows(db)[0].raw_json, write_order_json(full_order("O-1", 1)));
}

TEST(OrderJournalLogger, DroppedHandleStillWritesEveryQueuedBatch) {
    ScratchDir dir;
    const auto db = dir.path() / "orders.db";
    std::shared_future<Result<void>> outcome;
    {
        OrderLogger logger = start(db);
        // The future is taken while the handle still exists; it shares the outcome and stays
        // usable after the handle is gone.
        outcome = logger.outcome();
        for (int batch = 0; batch < 200; ++batch) {
            logger.log("ACC-" + std::to_string(batch % 3), numbered_orders(batch, 10));
        }
    }

    // Leaving the scope closed the channel without waiting, so the queue may still be draining
    // here.
    outcome.wait();

    EXPECT_TRUE(outcome.get().has_value());
    const auto rows = read_rows(db);
    ASSERT_EQ(rows.size(), 2000u);
    for (int batch = 0; batch < 200; ++batch) {
        for (int i = 0; i < 10; ++i) {
            // Rows must come back in the order they were queued: batch 12, order 3 is row 123,
            // with id "12-3" and account "ACC-0".
            const auto& row = rows[static_cast<std::size_t>(batch * 10 + i)];
            EXPECT_EQ(row.order_id, std::to_string(batch) + "-" + std::to_string(i));
            EXPECT_EQ(row.account_id, "ACC-" + std::to_string(batch % 3));
        }
    }
}

TEST(OrderJournalLogger, LogAfterFinishIsDropped) {
    ScratchDir dir;
    const auto db = dir.path() / "orders.db";
    OrderLogger logger = start(db);
    logger.log("ACC-1", numbered_orders(0, 3));
    ASSERT_TRUE(logger.finish(hang_guard).has_value());

    // finish() replaced the sender with an empty one, so this batch reaches no thread and the row
    // count stays at 3.
    logger.log("ACC-1", numbered_orders(1, 3));

    EXPECT_EQ(read_rows(db).size(), 3u);
    // A second finish() gives the same outcome again, since a shared future can be read more than
    // once.
    const auto again = logger.finish(hang_guard);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->has_value());
}

TEST(OrderJournalLogger, StartStepFailureIsTheThreadOutcomeAndADebugLogLine) {
    ScratchDir dir;
    // A regular file stands where the database's parent directory should be, so creating that
    // directory fails with ENOTDIR.
    std::ofstream(dir.path() / "plain") << "x";
    ASSERT_TRUE(open_debug_log((dir.path() / "debug.log").string()).has_value());
    OrderLogger logger = start(dir.path() / "plain" / "orders.db");
    logger.log("ACC-1", numbered_orders(0, 2));

    const auto outcome = logger.finish(hang_guard);

    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().kind, CoreError::Kind::Io);
    EXPECT_EQ(outcome->error().message,
              "Failed to create DB directory: " + os_error_text(ENOTDIR));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "plain" / "orders.db"));
    // The thread logs the failure before it publishes its outcome, so the line is looked for only
    // after finish() has returned.
    std::ifstream log(dir.path() / "debug.log");
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "order logger failed: Failed to create DB directory: " + os_error_text(ENOTDIR));
}

}  // namespace
}  // namespace velquor

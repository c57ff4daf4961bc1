/*
 * Runs the order journal against real SQLite files and checks what ends up in them: paths,
 * statement texts, column mapping, repeated versions, account choice, refused rows and the error
 * of each failing start step. Tests pass orders in batches to write, then read the file back by
 * its path with read_rows or query_text. Rows are compared by position, so the order of writing
 * matters. Many tests use a temporary journal, which closes at the end of its statement; others
 * keep one open to write several times or to let a second connection change the file in between.
 * Each test works in a scratch folder of its own, apart from those that check paths or text alone.
 */
#include "history/order_journal.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "history/journal_test_support.hpp"

namespace velquor {
namespace {

using journal_test::bare_order;
using journal_test::exec_sql;
using journal_test::full_order;
using journal_test::query_text;
using journal_test::read_rows;
using journal_test::ScratchDir;
using journal_test::StoredRow;

// The table statement as SQLite keeps it in sqlite_master: the created text without
// "IF NOT EXISTS" and without the final semicolon.
constexpr const char* stored_schema =
    "CREATE TABLE orders (\n"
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
    "        )";

// Throws rather than asserts, because ASSERT macros need a function returning void. The journal is
// moved out of the result since it cannot be copied.
OrderJournal open_journal(const std::filesystem::path& db) {
    auto journal = OrderJournal::open(db);
    if (!journal) {
        throw std::runtime_error("journal did not open: " + journal.error().message);
    }
    return std::move(*journal);
}

// Creates the table and a trigger that refuses every order with id "bad", before the journal
// opens the file.
void refuse_order_bad(const std::filesystem::path& db, const std::string& raise) {
    // The table has to exist before a trigger can be attached to it. When the journal opens the
    // file later, its CREATE TABLE IF NOT EXISTS finds the table and leaves it and the trigger in
    // place. The raise text is pasted in as SQL, so callers pass a whole RAISE(...) expression.
    const std::string sql = std::string(orders_schema_sql) +
                            "CREATE TRIGGER refuse BEFORE INSERT ON orders "
                            "WHEN NEW.order_id = 'bad' BEGIN SELECT " +
                            raise + "; END;";
    exec_sql(db, sql.c_str());
}

// googletest builds a new fixture object for each test, so every test starts with its own scratch
// folder and no database in it.
class OrderJournalTest : public ::testing::Test {
protected:
    std::filesystem::path db_path() const { return dir_.path() / "orders.db"; }
    // The qualified name is needed: inside the class, a plain open_journal would find this member,
    // which takes no argument, and hide the free function.
    OrderJournal open_journal() const { return velquor::open_journal(db_path()); }

private:
    ScratchDir dir_;
};

TEST(OrderJournalPath, LivesUnderHomeOrTheCurrentFolder) {
    EXPECT_EQ(orders_db_path_for_home("/home/trader"),
              std::filesystem::path("/home/trader/.local/share/velquor/orders.db"));
    EXPECT_EQ(orders_db_path_for_home(nullptr),
              std::filesystem::path("./.local/share/velquor/orders.db"));
}

TEST(OrderJournalPath, FollowsTheHomeVariable) {
    // The value is copied into a string right away, because the setenv calls below may invalidate
    // the pointer getenv returned.
    const char* saved = std::getenv("HOME");
    const std::optional<std::string> home =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;

    // The last argument, 1, makes setenv overwrite a HOME that is already set; with 0 the old
    // value would stay.
    setenv("HOME", "/srv/desk", 1);
    EXPECT_EQ(orders_db_path(), std::filesystem::path("/srv/desk/.local/share/velquor/orders.db"));
    unsetenv("HOME");
    EXPECT_EQ(orders_db_path(), std::filesystem::path("./.local/share/velquor/orders.db"));
    // The hex escape ends at the "s", which is not a hex digit. In UTF-8 the byte E9 must be
    // followed by continuation bytes, and "s" is not one, so the value cannot be decoded.
    setenv("HOME", "/srv/d\xe9sk", 1);  // not valid text: as if unset
    EXPECT_EQ(orders_db_path(), std::filesystem::path("./.local/share/velquor/orders.db"));

    if (home) {
        setenv("HOME", home->c_str(), 1);
    }
}

// Pins the text because the parameters go by position: ?1 to ?17 line up with the 17 listed
// columns, so moving one column would put values in the wrong place. The columns id and logged_at
// appear in neither list, which is how a repeated version keeps both. Adjacent literals are
// joined, so the extra line splits here do not change the text.
TEST(OrderJournalStatements, InsertTextIsExact) {
    EXPECT_EQ(orders_insert_sql,
              "INSERT INTO orders (\n"
              "            account_id, order_id, order_chain_id, version,\n"
              "            instrument, side, order_type, status, final_status,\n"
              "            quantity, limit_price, average_price, filled_quantity,\n"
              "            tif, issue_time, transaction_time, raw_json\n"
              "        ) VALUES (\n"
              "            ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
              "?17\n"
              "        )\n"
              "        ON CONFLICT(order_id, version) DO UPDATE SET\n"
              "            account_id = excluded.account_id, order_chain_id = "
              "excluded.order_chain_id,\n"
              "            instrument = excluded.instrument, side = excluded.side,\n"
              "            order_type = excluded.order_type, status = excluded.status,\n"
              "            final_status = excluded.final_status, quantity = excluded.quantity,\n"
              "            limit_price = excluded.limit_price, average_price = "
              "excluded.average_price,\n"
              "            filled_quantity = excluded.filled_quantity, tif = excluded.tif,\n"
              "            issue_time = excluded.issue_time, transaction_time = "
              "excluded.transaction_time,\n"
              "            raw_json = excluded.raw_json");
}

TEST_F(OrderJournalTest, CreatesTheTableInWalMode) {
    // The journal is closed again at the end of this line. Write-ahead mode is recorded in the
    // database file, so the separate query below still sees it.
    open_journal();

    EXPECT_EQ(query_text(db_path(), "SELECT sql FROM sqlite_master WHERE name = 'orders'"),
              stored_schema);
    EXPECT_EQ(query_text(db_path(), "PRAGMA journal_mode"), "wal");
}

// Each line opens and closes its own journal, so the second one runs every start step on a file
// that already has the table and a row.
TEST_F(OrderJournalTest, ReopeningKeepsTheRows) {
    open_journal().write(std::vector<OrderBatch>{{"ACC-1", {bare_order("A", 1)}}});
    open_journal().write(std::vector<OrderBatch>{{"ACC-1", {bare_order("B", 1)}}});

    const auto rows = read_rows(db_path());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].order_id, "A");
    EXPECT_EQ(rows[1].order_id, "B");
}

struct ColumnCase {
    const char* name;
    Order order;
    // Values are listed in the order of the StoredRow fields; the trailing {} in the cases is the
    // place of raw_json.
    StoredRow expected;  // raw_json is filled in by the test
};

TEST_F(OrderJournalTest, StoresEachFieldInItsColumn) {
    // Differs from the first case in its key and in final_status, which shows that false is stored
    // as 0 and true as 1.
    Order filled = full_order("F-1", 9);
    filled.final_status = true;
    // full_order names its account, ACC-7: the row carries it, not the batch's ACC-1.
    StoredRow ids_only;
    // Just these two fields are set; the rest stay empty and so stand for NULL columns. This order
    // names no account, so the batch's ACC-1 is expected.
    ids_only.account_id = "ACC-1";
    ids_only.order_id = "E-1";
    const ColumnCase cases[] = {
        {"every field",
         full_order("O-1", 3),
         {"ACC-7", "O-1", "CHAIN-1", 3, "AAPL", "BUY", "LIMIT", "WORKING", 0, 100.0, 187.25,
          187.2, 40.0, "GTC", "2024-03-04T14:30:00.123Z", "2024-03-04T14:30:05.456Z", {}}},
        {"final status true",
         filled,
         {"ACC-7", "F-1", "CHAIN-1", 9, "AAPL", "BUY", "LIMIT", "WORKING", 1, 100.0, 187.25,
          187.2, 40.0, "GTC", "2024-03-04T14:30:00.123Z", "2024-03-04T14:30:05.456Z", {}}},
        {"absent values", bare_order("E-1", std::nullopt), ids_only},
    };
    std::vector<Order> orders;
    for (const auto& c : cases) {
        orders.push_back(c.order);
    }

    EXPECT_EQ(open_journal().write(std::vector<OrderBatch>{{"ACC-1", orders}}), std::size(cases));

    const auto rows = read_rows(db_path());
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        StoredRow expected = cases[i].expected;
        // The expected JSON comes from the order itself through write_order_json, so this checks
        // that the column holds that function's output, not what the JSON looks like.
        expected.raw_json = write_order_json(cases[i].order);
        EXPECT_EQ(rows[i], expected);
    }
}

TEST_F(OrderJournalTest, StampsEachRowWithItsInsertTime) {
    open_journal().write(std::vector<OrderBatch>{{"ACC-1", {bare_order("A", 1)}}});

    const auto logged_at = query_text(db_path(), "SELECT logged_at FROM orders");
    // Must be an ASSERT, as the message below dereferences the value. The comparison that follows
    // yields 0 for a stamp with a "T" between date and time, because datetime() writes a space
    // there.
    ASSERT_TRUE(logged_at.has_value());
    // "YYYY-MM-DD HH:MM:SS" is exactly what datetime() gives back for it.
    EXPECT_EQ(query_text(db_path(), "SELECT datetime(logged_at) = logged_at FROM orders"), "1")
        << *logged_at;
}

// Three orders go in under two keys, (O-1, 1) and (O-1, 2), so two rows must remain. The repeat
// changes account, status and filled quantity, and the first version must not pick up any of it.
TEST_F(OrderJournalTest, RepeatedVersionReplacesTheEarlierRow) {
    Order first = full_order("O-1", 1);
    Order second = full_order("O-1", 2);
    Order second_again = full_order("O-1", 2);
    second_again.account = "ACC-2";
    second_again.status = "FILLED";
    second_again.filled_quantity = 100.0;
    auto journal = open_journal();
    journal.write(std::vector<OrderBatch>{{"ACC-1", {first, second}}});
    journal.write(std::vector<OrderBatch>{{"ACC-2", {second_again}}});

    const auto rows = read_rows(db_path());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].version, 1);
    EXPECT_EQ(rows[0].status, "WORKING");
    EXPECT_EQ(rows[1].version, 2);
    EXPECT_EQ(rows[1].account_id, "ACC-2");
    EXPECT_EQ(rows[1].status, "FILLED");
    EXPECT_EQ(rows[1].filled_quantity, 100.0);
    EXPECT_EQ(rows[1].raw_json, write_order_json(second_again));
}

TEST_F(OrderJournalTest, RepeatedVersionKeepsItsFirstSighting) {
    Order working = full_order("O-1", 1);
    auto journal = open_journal();
    journal.write(std::vector<OrderBatch>{{"ACC-1", {working}}});
    // As if first seen yesterday evening: seeing it again after midnight must not move it.
    exec_sql(db_path(), "UPDATE orders SET logged_at = '2024-03-04 22:15:00'");
    // The id is remembered because replacing a row by deleting and inserting it would give it a
    // new id and a new stamp, even if the other columns looked right.
    const auto first_id = query_text(db_path(), "SELECT id FROM orders");

    Order seen_again = working;
    seen_again.status = "FILLED";
    // One write mixes a known version with a new one: version 1 must be updated in place while
    // version 2 gets a fresh row and its own stamp.
    journal.write(std::vector<OrderBatch>{{"ACC-1", {seen_again, full_order("O-1", 2)}}});

    EXPECT_EQ(query_text(db_path(), "SELECT count(*) FROM orders"), "2");
    EXPECT_EQ(query_text(db_path(), "SELECT logged_at FROM orders WHERE version = 1"),
              "2024-03-04 22:15:00");
    EXPECT_EQ(query_text(db_path(), "SELECT id FROM orders WHERE version = 1"), first_id);
    EXPECT_EQ(query_text(db_path(), "SELECT status FROM orders WHERE version = 1"), "FILLED");
    EXPECT_EQ(query_text(db_path(), "SELECT raw_json FROM orders WHERE version = 1"),
              write_order_json(seen_again));
    EXPECT_NE(query_text(db_path(), "SELECT logged_at FROM orders WHERE version = 2"),
              "2024-03-04 22:15:00")
        << "a new version is stamped when it is first seen";
}

// The old row is inserted with raw SQL and a fixed stamp. The table has the same UNIQUE(order_id,
// version), so the journal's insert meets a conflict there and must update that row, keeping the
// 2023 stamp.
TEST_F(OrderJournalTest, ContinuesAFileWrittenByEarlierBuilds) {
    // Rows as earlier builds stored them: same table, rows replaced wholesale.
    exec_sql(db_path(), (std::string(orders_schema_sql) +
                         "INSERT OR REPLACE INTO orders (logged_at, account_id, order_id, version,"
                         " status) VALUES ('2023-11-14 22:13:20', 'ACC-1', 'O-1', 1, 'WORKING');")
                            .c_str());

    Order filled = bare_order("O-1", 1);
    filled.status = "FILLED";
    EXPECT_EQ(open_journal().write(std::vector<OrderBatch>{{"ACC-1", {filled}}}), 1u);

    const auto rows = read_rows(db_path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "FILLED");
    EXPECT_EQ(query_text(db_path(), "SELECT logged_at FROM orders"), "2023-11-14 22:13:20");
}

TEST_F(OrderJournalTest, RowCarriesTheAccountTheOrderNames) {
    // The TWS order stream reports every order under the account current when it started;
    // the order itself says whose it is.
    const struct {
        const char* name;
        std::optional<std::string> order_account;
        std::string expected;
    } cases[] = {
        {"order names another account", "U2000002", "U2000002"},
        {"order names the same account", "U1000001", "U1000001"},
        {"order names no account", std::nullopt, "U1000001"},
        {"order names an empty account", "", "U1000001"},
    };
    std::vector<Order> orders;
    for (const auto& c : cases) {
        // The case name serves as the order id, which keeps the keys apart; with equal ids and
        // versions the orders would collapse into one row.
        Order order = bare_order(c.name, 1);
        order.account = c.order_account;
        orders.push_back(order);
    }

    open_journal().write(std::vector<OrderBatch>{{"U1000001", orders}});

    const auto rows = read_rows(db_path());
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows[i].account_id, cases[i].expected);
        // The fallback to the batch's account affects the account_id column alone: the JSON still
        // shows a missing or empty account as the order had it.
        EXPECT_EQ(rows[i].raw_json, write_order_json(orders[i])) << "the order is stored as sent";
    }
}

// The unique key does not catch these orders, since SQLite counts each NULL as different from
// every other. Two orders over three rounds therefore give 6 rows, where complete keys would have
// left 2.
TEST_F(OrderJournalTest, RowsWithoutOrderIdOrVersionAlwaysAdd) {
    const Order no_version = bare_order("O-1", std::nullopt);
    const Order no_id = bare_order(std::nullopt, 4);
    auto journal = open_journal();
    for (int round = 0; round < 3; ++round) {
        journal.write(std::vector<OrderBatch>{{"ACC-1", {no_version, no_id}}});
    }

    EXPECT_EQ(read_rows(db_path()).size(), 6u);
}

// The batch without orders in the middle must neither add a row nor shift the accounts of the ones
// after it: 2 + 0 + 1 gives 3 rows.
TEST_F(OrderJournalTest, KeepsBatchOrderAndAccounts) {
    const std::vector<OrderBatch> batches{
        {"ACC-1", {bare_order("A", 1), bare_order("B", 1)}},
        {"ACC-2", {}},
        {"ACC-3", {bare_order("C", 1)}},
    };

    EXPECT_EQ(open_journal().write(batches), 3u);

    const auto rows = read_rows(db_path());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].order_id, "A");
    EXPECT_EQ(rows[0].account_id, "ACC-1");
    EXPECT_EQ(rows[1].order_id, "B");
    EXPECT_EQ(rows[1].account_id, "ACC-1");
    EXPECT_EQ(rows[2].order_id, "C");
    EXPECT_EQ(rows[2].account_id, "ACC-3");
}

// The hard case is ROLLBACK: "a" is already inserted when "bad" is refused, and it vanishes with
// the transaction. It has to be written again, yet no row may end up in the table twice.
TEST(OrderJournalRefusal, RefusedRowIsSkippedAndItsNeighboursStored) {
    // ABORT and FAIL undo the statement only; ROLLBACK ends the whole open transaction.
    for (const char* raise :
         {"RAISE(ABORT, 'refused')", "RAISE(FAIL, 'refused')", "RAISE(ROLLBACK, 'refused')"}) {
        SCOPED_TRACE(raise);
        ScratchDir dir;
        const auto db = dir.path() / "orders.db";
        refuse_order_bad(db, raise);
        const std::vector<OrderBatch> batches{
            {"ACC-1", {bare_order("a", 1), bare_order("bad", 1), bare_order("b", 1)}},
            {"ACC-1", {bare_order("bad", 2)}},
            {"ACC-2", {bare_order("c", 1), bare_order("n", std::nullopt)}},
        };

        // Six orders go in and the two with id "bad" are refused, whatever their version, which
        // leaves 4. The count must be the same for all three kinds of RAISE, including the one
        // that undoes earlier rows.
        EXPECT_EQ(open_journal(db).write(batches), 4u);

        std::vector<std::optional<std::string>> ids;
        for (const auto& row : read_rows(db)) {
            ids.push_back(row.order_id);
        }
        // Each row exactly once: a row without version would show up twice if written twice.
        const std::vector<std::optional<std::string>> expected{"a", "b", "c", "n"};
        EXPECT_EQ(ids, expected);
    }
}

struct StartFailureCase {
    const char* name;
    // Sets up the obstacle inside the scratch folder and returns the database path to open, so
    // each case decides both what is in the way and where.
    std::function<std::filesystem::path(const std::filesystem::path& dir)> prepare;
    std::string expected;
};

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// journal then finds the full content.
void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The cases follow the order of the start steps: folders, open, journal mode, table, insert. Each
// obstacle lets the earlier steps pass, so the message shows exactly which step stopped.
TEST(OrderJournalOpen, EachStartStepReportsItsOwnText) {
    const StartFailureCase cases[] = {
        {"parent is a file",
         [](const auto& dir) {
             // A folder cannot be created below a plain file, which the system reports as ENOTDIR.
             // The expected text is built from that code, because its wording belongs to the
             // platform.
             write_file(dir / "plain", "x");
             return dir / "plain" / "velquor" / "orders.db";
         },
         "Failed to create DB directory: " + os_error_text(ENOTDIR)},
        {"path is a folder",
         [](const auto& dir) {
             // The parent folder exists, so creating folders succeeds and the failure comes from
             // SQLite, which cannot open a directory as a database.
             std::filesystem::create_directory(dir / "orders.db");
             return dir / "orders.db";
         },
         "Failed to open orders DB: unable to open database file"},
        {"file is not a database",
         [](const auto& dir) {
             // SQLite does not read the file's header when it opens it, so opening succeeds and
             // the wrong content is noticed at the first statement, the switch to WAL.
             write_file(dir / "orders.db", std::string(4096, 'z'));
             return dir / "orders.db";
         },
         "Failed to set WAL mode: file is not a database"},
        {"an index holds the name",
         [](const auto& dir) {
             // Tables and indexes share one set of names in SQLite, and IF NOT EXISTS does not
             // excuse a clash with an index, so creating the table fails.
             exec_sql(dir / "orders.db", "CREATE TABLE t (x); CREATE INDEX orders ON t (x);");
             return dir / "orders.db";
         },
         "Failed to create orders table: there is already an index named orders"},
        {"a different orders table",
         [](const auto& dir) {
             // Here IF NOT EXISTS is satisfied by the name alone and does not compare columns. The
             // mismatch surfaces when the insert is compiled, at account_id, the first column it
             // lists.
             exec_sql(dir / "orders.db", "CREATE TABLE orders (id INTEGER);");
             return dir / "orders.db";
         },
         "Failed to prepare order insert: table orders has no column named account_id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;

        const auto journal = OrderJournal::open(c.prepare(dir.path()));

        // Stops here if the journal opened after all, since the checks below read an error that
        // would not exist.
        ASSERT_FALSE(journal.has_value());
        EXPECT_EQ(journal.error().kind, CoreError::Kind::Io);
        EXPECT_EQ(journal.error().message, c.expected);
    }
}

}  // namespace
}  // namespace velquor

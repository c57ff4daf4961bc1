/*
 * These tests fill a temporary SQLite journal through OrderJournal, then call run_journal_cli
 * in-process with string streams and compare its exit status and text. The database file is what
 * links the two halves: rows must be written before the tool runs, and the tool opens the same
 * path by itself. JournalCliTest starts from one fixed set of orders and covers listing, filters,
 * exports, errors and help. JournalDayTest starts with no database and writes per test, because
 * its cases turn on which account, time and first sighting an order has.
 */
#include "journal/journal_cli.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "history/order_journal.hpp"
#include "history/sqlite_handle.hpp"
#include "journal/day_summary.hpp"
#include "journal/journal_rows.hpp"
#include "model/json.hpp"
#include "temp_dir.hpp"

namespace velquor::journal {
namespace {

using testing_support::TempDir;

// Builds a one-leg limit order. A given `fill` is the average price and makes the whole quantity
// filled; without it both fill fields are left unset, whatever the status text says. The default
// time "t" names no instant, so such an order gets its day from when it was journalled.
Order version_of(std::string chain, std::int64_t version, std::string symbol, std::string side,
                 std::string status, double quantity, std::optional<double> fill = {},
                 std::string effect = "OPENING", std::string time = "t") {
    Order o;
    o.account = "ACC-1";
    // Must come before the move on the next line, which leaves `chain` unspecified. The "-id"
    // suffix keeps the order id distinct from the chain id, so a test can tell which of the two
    // was printed.
    o.order_id = chain + "-id";
    o.order_chain_id = std::move(chain);
    o.version = version;
    o.instrument = std::move(symbol);
    o.side = std::move(side);
    o.order_type = "LIMIT";
    o.status = std::move(status);
    o.quantity = quantity;
    o.limit_price = 10.5;
    if (fill) {
        o.filled_quantity = quantity;
        o.average_price = fill;
    }
    o.transaction_time = std::move(time);
    OrderLeg leg;
    leg.position_effect = std::move(effect);
    o.legs = std::vector<OrderLeg>{leg};
    return o;
}

struct ToolRun {
    int status = 0;
    std::string out;
    std::string err;
};

// Puts a program name in front, since argv[0] is not an argument, and captures both streams. The
// argv entries point into the strings of `args`, which outlive the call because the caller's
// vector does.
ToolRun run_tool(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"velquor-journal"};
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    ToolRun r;
    r.status = run_journal_cli(static_cast<int>(argv.size()), argv.data(), "0.9.360 (test)", out,
                               err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// A journal written by the program's own journal writer, and the tool run against it.
class JournalCliTest : public ::testing::Test {
protected:
    // Journal ids rise in the order of these batches: o1 version 1, o1 version 2, o2, c1, m1. The
    // newest-first expectations of the tests read that order backwards, so adding or moving a
    // batch shifts row positions and counts in several of them.
    void SetUp() override {
        auto journal = OrderJournal::open(db_);
        ASSERT_TRUE(journal) << journal.error().display();
        // AAPL: bought 100 at 10, then 50 at 11 (an order in two versions), sold 120 at 12;
        // MSFT: a buy that was cancelled. A text with a comma and a quote for the CSV.
        std::vector<OrderBatch> batches = {
            {"ACC-1", {version_of("o1", 1, "AAPL", "BUY", "WORKING", 100, {}, "OPENING", "t1")}},
            {"ACC-1", {version_of("o1", 2, "AAPL", "BUY", "FILLED", 100, 10.0, "OPENING", "t1")}},
            {"ACC-1", {version_of("o2", 1, "AAPL", "BUY", "FILLED", 50, 11.0, "OPENING", "t2")}},
            {"ACC-1", {version_of("c1", 1, "AAPL", "SELL", "FILLED", 120, 12.0, "CLOSING", "t3")}},
            {"ACC-2", {version_of("m1", 1, "MSFT", "BUY", "CANCELED", 5, {}, "OPENING", "t4")}},
        };
        // version_of sets ACC-1 on every order, so the order's own account has to be changed to
        // agree with its batch.
        batches.back().orders[0].account = "ACC-2";
        batches.back().orders[0].tif = "DAY, \"odd\"";
        journal->write(batches);
    }

    // With `with_db` false nothing is put in front, which lets a test name another database or
    // none. Otherwise `--db` precedes the subcommand.
    ToolRun run(std::vector<std::string> args, bool with_db = true) {
        std::vector<std::string> all;
        if (with_db) {
            all.insert(all.end(), {"--db", db_.string()});
        }
        all.insert(all.end(), args.begin(), args.end());
        return run_tool(all);
    }

    TempDir dir_;
    // Initialised from `dir_`, so it must stay declared after it: members are initialised in
    // declaration order.
    std::filesystem::path db_ = dir_ / "orders.db";
};

// Splits on `end` and drops the terminators. A terminator at the very end adds no empty line:
// "a\nb\n" gives two entries, and empty text gives none. When no terminator is left, substr clips
// the huge count to the rest of the text.
std::vector<std::string> lines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto at = text.find(end, start);
        out.push_back(text.substr(start, at - start));
        start = at == std::string::npos ? text.size() : at + end.size();
    }
    return out;
}

TEST_F(JournalCliTest, ListShowsTheLatestVersionOfEachOrderNewestFirst) {
    const ToolRun r = run({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto shown = lines(r.out);
    // One heading plus four orders: five rows are stored, but the two versions of o1 collapse into
    // one.
    ASSERT_EQ(shown.size(), 5u) << r.out;
    EXPECT_TRUE(shown[0].starts_with("Logged (UTC)  ")) << shown[0];
    const char* order[] = {"m1", "c1", "o2", "o1"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Columns are separated by two blanks, so the padded search matches a whole cell. It also
        // shows that the chain id is printed: the order id "m1-id" would not match "  m1  ".
        EXPECT_NE(shown[i + 1].find(std::string("  ") + order[i] + "  "), std::string::npos)
            << shown[i + 1];
    }
    EXPECT_NE(shown[4].find("FILLED"), std::string::npos) << "the latest of o1's versions";
    // Columns line up: every line has "Symbol" material at the same offset.
    const auto at = shown[0].find("Symbol");
    EXPECT_EQ(shown[1].substr(at, 4), "MSFT");
    EXPECT_EQ(shown[2].substr(at, 4), "AAPL");
}

// Without a version switch the fixture counts as four orders, three of them AAPL; with it, as five
// rows, four of them AAPL. The date cases rely on the fixture's unreadable times: the rows fall on
// the day the test runs, which lies between 2000 and 2999.
TEST_F(JournalCliTest, FiltersAndAllVersions) {
    const struct {
        std::vector<std::string> args;
        std::size_t rows;
    } cases[] = {
        {{"list", "--all-versions"}, 5},
        {{"list", "--symbol", "AAPL"}, 3},
        {{"list", "--symbol", "AAPL", "--all-versions"}, 4},
        {{"list", "--account", "ACC-2"}, 1},
        {{"list", "--since", "2999-01-01"}, 0},
        {{"list", "--until", "2000-01-01"}, 0},
        {{"list", "--since", "2000-01-01", "--until", "2999-12-31"}, 4},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The extra line is the heading, which is printed even when no row passes.
        EXPECT_EQ(lines(r.out).size(), c.rows + 1) << fmt::format("{}", fmt::join(c.args, " "));
    }
}

TEST_F(JournalCliTest, CsvFollowsRfc4180) {
    const ToolRun r = run({"export", "--format", "csv", "--symbol", "MSFT"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Records end in CR LF, so splitting on the pair also checks the terminator: with bare line
    // feeds the text would come back as a single row.
    const auto rows = lines(r.out, "\r\n");
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0],
              "logged_at,account_id,order_id,order_chain_id,version,instrument,side,order_type,"
              "status,final_status,quantity,limit_price,average_price,filled_quantity,tif,"
              "issue_time,transaction_time");
    // Only the end is compared, because the row begins with the time of writing. Unset values are
    // empty fields, as between CANCELED and 5.0, where final_status has none. The tif text holds a
    // comma and quotes, so it is wrapped in quotes and its inner quotes are doubled.
    EXPECT_TRUE(rows[1].ends_with(
        ",ACC-2,m1-id,m1,1,MSFT,BUY,LIMIT,CANCELED,,5.0,10.5,,,\"DAY, \"\"odd\"\"\",,t4"))
        << rows[1];
}

TEST_F(JournalCliTest, JsonKeepsTheColumnsAndNulls) {
    const ToolRun r = run({"export", "--format", "json", "--all-versions", "--symbol", "AAPL"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto parsed = parse_json(r.out);
    ASSERT_TRUE(parsed) << r.out;
    ASSERT_TRUE(parsed->is_array());
    ASSERT_EQ(parsed->size(), 4u);
    // Rows are newest first, so the last element is the oldest: version 1 of o1, still unfilled,
    // hence the null average price.
    const Json& first_version = parsed->back();
    EXPECT_EQ(first_version["order_chain_id"], "o1");
    EXPECT_EQ(first_version["version"], 1);
    EXPECT_EQ(first_version["status"], "WORKING");
    EXPECT_TRUE(first_version["average_price"].is_null());
    EXPECT_EQ(first_version["quantity"], 100.0);
    // Checked on the raw text because the parsed object no longer tells in which order the keys
    // were written.
    EXPECT_TRUE(r.out.find("{\"logged_at\":") != std::string::npos) << "columns in order";
}

// First in, first out: the sale of 120 at 12 takes the 100 bought at 10 for +200, then 20 of the
// 50 bought at 11 for +20, together +220. Filled quantity adds both sides, 100 + 50 + 120 = 270.
// Three fills are counted, since o1 counts once despite its two versions, and the cancelled MSFT
// order gives no line.
TEST_F(JournalCliTest, SummaryUsesTheOrdersTablesFifoRule) {
    // The fixture's time texts name no instant: each order's day is the day it was journalled.
    const std::string today = new_york_today().value();
    const ToolRun r = run({"summary", "--date", today});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, fmt::format("Day {}\n"
                                 "Symbol         Fills    Filled qty    Realized P&L\n"
                                 "AAPL               3         270.0         +220.00\n"
                                 "Total              3         270.0         +220.00\n",
                                 today));
    // A day without fills is a normal result: status 0 and a zero total.
    const ToolRun other_day = run({"summary", "--date", "2001-02-03"});
    ASSERT_EQ(other_day.status, 0);
    EXPECT_NE(other_day.out.find("Total              0           0.0           +0.00"),
              std::string::npos)
        << other_day.out;
}

// Separates the two failures: status 1 when the file cannot be read as a journal, 2 when the
// arguments are wrong. In each case the message goes to `err` and `out` stays empty, so piped
// output never mixes with an error.
TEST_F(JournalCliTest, ErrorsAndExitStatus) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the tool opens the file.
    std::ofstream(dir_ / "notes.txt") << "not a database, just text\n";
    {
        // Opening creates the journal with its table but no orders, and the block closes it again
        // before the tool runs. It is the counterpart to the failing files: an empty journal is
        // read with status 0.
        auto other = OrderJournal::open(dir_ / "empty.db");  // a journal without rows
        ASSERT_TRUE(other);
    }
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {"missing file", {"--db", (dir_ / "none.db").string(), "list"}, 1, "no journal at "},
        {"not a database", {"--db", (dir_ / "notes.txt").string(), "list"}, 1,
         "is not an order journal (file is not a database)"},
        {"no command", {"--db", db_.string()}, 2, "A subcommand is required"},
        {"bad date", {"--db", db_.string(), "list", "--since", "2024-02-30"}, 2,
         "not a date (YYYY-MM-DD): 2024-02-30"},
        {"bad format", {"--db", db_.string(), "export", "--format", "xml"}, 2, "xml"},
        {"unknown option", {"--db", db_.string(), "list", "--colour"}, 2, "--colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.args, false);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const ToolRun empty = run({"--db", (dir_ / "empty.db").string(), "list"}, false);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(lines(empty.out).size(), 1u) << "just the heading";
}

// Help needs no database, so these runs name none and still end with status 0, the text going to
// `out`.
TEST_F(JournalCliTest, HelpForTheToolAndEachCommand) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"list", "--help"}, {"export", "--help"},
          {"summary", "--help"}}) {
        const ToolRun r = run(args, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
        // The tool's own help must list the subcommands, of which "summary" is looked for; a
        // subcommand's help must name that subcommand.
        EXPECT_NE(r.out.find(args.size() == 1 ? "summary" : args[0]), std::string::npos);
    }
    EXPECT_NE(run({"summary", "--help"}, false).out.find("--date"), std::string::npos);
    EXPECT_NE(run({"list", "--help"}, false).out.find("--all-versions"), std::string::npos);
}

// A single filled version. version_of always sets ACC-1, so the account is replaced afterwards.
Order filled_order(std::string account, std::string id, std::string symbol, std::string side,
                   double quantity, double price, std::string effect, std::string time) {
    Order o = version_of(std::move(id), 1, std::move(symbol), std::move(side), "FILLED", quantity,
                         price, std::move(effect), std::move(time));
    o.account = std::move(account);
    return o;
}

// A journal built row by row, for the day and account rules.
class JournalDayTest : public ::testing::Test {
protected:
    // Opens the journal anew for each call and closes it on return, so successive calls add to one
    // file and later calls get higher ids. The batch account and each order's own account are
    // separate values; callers give the same one in both. ASSERT_TRUE leaves only this helper, not
    // the calling test.
    void write(const std::string& account, std::vector<Order> orders) {
        auto journal = OrderJournal::open(db_);
        ASSERT_TRUE(journal) << journal.error().display();
        journal->write(std::vector<OrderBatch>{{account, std::move(orders)}});
    }

    // Changes the stored first-seen time behind the journal's back, for every version of the
    // chain, since the journal stamps rows with the current time. `logged_at` is UTC text such as
    // "2024-03-05 03:00:00".
    void set_logged_at(const std::string& chain, const std::string& logged_at) {
        auto db = SqliteDb::open(db_);
        ASSERT_TRUE(db) << db.error();
        auto done = db->exec(fmt::format("UPDATE orders SET logged_at = '{}' "
                                         "WHERE order_chain_id = '{}'",
                                         logged_at, chain)
                                 .c_str());
        ASSERT_TRUE(done) << done.error();
    }

    ToolRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--db", db_.string()});
        return run_tool(args);
    }

    // Two accounts trade AAPL on 4 March 2024 (New York): ACC-2 buys 100 at 11 first, then
    // ACC-1 buys 100 at 10 and sells them at 12. Lots shared across accounts would close
    // ACC-1's sale against ACC-2's older lot (+100); ACC-1's own lot gives +200.
    void write_two_accounts() {
        write("ACC-2", {filled_order("ACC-2", "b2", "AAPL", "BUY", 100, 11.0, "OPENING",
                                     "2024-03-04T14:00:00Z")});
        write("ACC-1", {filled_order("ACC-1", "b1", "AAPL", "BUY", 100, 10.0, "OPENING",
                                     "2024-03-04T15:00:00Z"),
                        filled_order("ACC-1", "s1", "AAPL", "SELL", 100, 12.0, "CLOSING",
                                     "2024-03-04T16:00:00Z")});
    }

    TempDir dir_;
    std::filesystem::path db_ = dir_ / "orders.db";
};

// With more than one account, each gets a heading, its own table and its own total, divided by a
// blank line, with no sum across accounts. ACC-1 comes first although ACC-2 traded first. ACC-2's
// lot stays open, so its purchase realizes +0.00.
TEST_F(JournalDayTest, SummaryKeepsEachAccountsLotsApart) {
    write_two_accounts();

    const ToolRun r = run({"summary", "--date", "2024-03-04"});

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Day 2024-03-04\n"
              "Account ACC-1\n"
              "Symbol         Fills    Filled qty    Realized P&L\n"
              "AAPL               2         200.0         +200.00\n"
              "Total              2         200.0         +200.00\n"
              "\n"
              "Account ACC-2\n"
              "Symbol         Fills    Filled qty    Realized P&L\n"
              "AAPL               1         100.0           +0.00\n"
              "Total              1         100.0           +0.00\n");
}

// Naming an account gives the plain layout without account headings, even though the day holds
// two. An account the journal does not know is no error: it yields status 0 and a zero total.
TEST_F(JournalDayTest, SummaryOfOneAccount) {
    write_two_accounts();
    const struct {
        const char* account;
        const char* expected;
    } cases[] = {
        {"ACC-1",
         "Day 2024-03-04\n"
         "Symbol         Fills    Filled qty    Realized P&L\n"
         "AAPL               2         200.0         +200.00\n"
         "Total              2         200.0         +200.00\n"},
        {"ACC-2",
         "Day 2024-03-04\n"
         "Symbol         Fills    Filled qty    Realized P&L\n"
         "AAPL               1         100.0           +0.00\n"
         "Total              1         100.0           +0.00\n"},
        {"ACC-9",
         "Day 2024-03-04\n"
         "Symbol         Fills    Filled qty    Realized P&L\n"
         "Total              0           0.0           +0.00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        const ToolRun r = run({"summary", "--date", "2024-03-04", "--account", c.account});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST_F(JournalDayTest, OnlyAccountsWithFillsThatDayGetASection) {
    write_two_accounts();
    // The cancelled order falls on the tested day but has no fill, so ACC-3 must get no section.
    Order cancelled = version_of("x3", 1, "MSFT", "BUY", "CANCELED", 5, {}, "OPENING",
                                 "2024-03-04T17:00:00Z");
    cancelled.account = "ACC-3";
    write("ACC-3", {cancelled});
    // Sold at 13 on the following day against 100 bought at 11. If lots carried over from day to
    // day this would realize +200; the expected +0.00 shows that a summary sees just its own day's
    // fills.
    write("ACC-2", {filled_order("ACC-2", "late", "AAPL", "SELL", 100, 13.0, "CLOSING",
                                 "2024-03-05T15:00:00Z")});

    const ToolRun day = run({"summary", "--date", "2024-03-04"});
    ASSERT_EQ(day.status, 0) << day.err;
    EXPECT_EQ(day.out.find("ACC-3"), std::string::npos) << day.out;
    EXPECT_NE(day.out.find("Account ACC-1\n"), std::string::npos) << day.out;
    EXPECT_NE(day.out.find("Account ACC-2\n"), std::string::npos) << day.out;
    // The next day holds ACC-2's sale alone: one account, the one-account layout, and no lot
    // of the day before (the orders table shows one day too).
    const ToolRun next_day = run({"summary", "--date", "2024-03-05"});
    ASSERT_EQ(next_day.status, 0) << next_day.err;
    EXPECT_EQ(next_day.out,
              "Day 2024-03-05\n"
              "Symbol         Fills    Filled qty    Realized P&L\n"
              "AAPL               1         100.0           +0.00\n"
              "Total              1         100.0           +0.00\n");
}

// New York is five hours behind UTC in early March and four in July, so its midnight is 05:00Z and
// 04:00Z; the LAST and FIRST pairs sit on either side. OFFSET is 23:00 UTC on the 3rd, which is
// 18:00 in New York. ISSUE has no transaction time and falls back to the issue time, while BOTH
// has two and the transaction time decides.
TEST_F(JournalDayTest, DayIsTheNewYorkDayOfTheOrdersOwnTime) {
    // Every order is journalled now; its day comes from its own time.
    const struct {
        const char* symbol;
        std::optional<std::string> transaction_time;
        std::optional<std::string> issue_time;
        const char* day;
    } cases[] = {
        // 2024-03-04 02:30 UTC, as DXtrade writes times: epoch milliseconds.
        {"EPOCH", "1709519400000", {}, "2024-03-03"},
        {"EST-LAST", "2024-03-04T04:59:59.999Z", {}, "2024-03-03"},
        {"EST-FIRST", "2024-03-04T05:00:00Z", {}, "2024-03-04"},
        {"EDT-LAST", "2024-07-01T03:59:00Z", {}, "2024-06-30"},
        {"EDT-FIRST", "2024-07-01T04:00:00.000Z", {}, "2024-07-01"},
        {"OFFSET", "2024-03-04T01:00:00+02:00", {}, "2024-03-03"},
        {"ISSUE", {}, "2024-03-04T02:30:00Z", "2024-03-03"},
        {"BOTH", "2024-03-05T15:00:00Z", "2024-03-04T15:00:00Z", "2024-03-05"},
    };
    std::vector<Order> orders;
    for (const auto& c : cases) {
        // The symbol doubles as chain id, so every case is an order of its own and none hides
        // another as an older version. The empty time is overwritten at once with the case's own
        // values.
        Order o = filled_order("ACC-1", c.symbol, c.symbol, "BUY", 1, 10.0, "OPENING", "");
        o.transaction_time = c.transaction_time;
        o.issue_time = c.issue_time;
        orders.push_back(o);
    }
    write("ACC-1", orders);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const ToolRun summary = run({"summary", "--date", c.day});
        ASSERT_EQ(summary.status, 0) << summary.err;
        // The leading newline ties the symbol to the start of a line, and the padding to 12
        // matches the summary's first column. One fill of quantity 1 is expected per symbol.
        EXPECT_NE(summary.out.find(fmt::format("\n{:<12}       1           1.0           +0.00\n",
                                               c.symbol)),
                  std::string::npos)
            << summary.out;
        // The same day as both bounds: since they are inclusive, the order must be listed, and
        // `list` and `summary` must agree on its day.
        const ToolRun listed = run({"list", "--since", c.day, "--until", c.day});
        ASSERT_EQ(listed.status, 0) << listed.err;
        EXPECT_NE(listed.out.find(fmt::format("  {}  ", c.symbol)), std::string::npos)
            << listed.out;
    }
    // The day before the earliest and after the latest hold none of them.
    for (const char* empty_day : {"2024-03-02", "2024-03-06", "2024-06-29", "2024-07-02"}) {
        SCOPED_TRACE(empty_day);
        const ToolRun r = run({"summary", "--date", empty_day});
        EXPECT_NE(r.out.find("Total              0           0.0           +0.00"),
                  std::string::npos)
            << r.out;
        // One line is the heading alone.
        EXPECT_EQ(lines(run({"list", "--since", empty_day, "--until", empty_day}).out).size(),
                  1u);
    }
}

TEST_F(JournalDayTest, OrderWithoutTimesKeepsTheNewYorkDayItWasFirstSeen) {
    // A TWS order carries no time: its day is when it was first journalled, in New York.
    Order fill = filled_order("U1", "tws-7", "IBM", "BUY", 3, 180.0, "OPENING", "");
    fill.transaction_time.reset();
    write("U1", {fill});
    // Has to happen between the two writes: the second one must meet a row that already carries
    // the old time.
    set_logged_at("tws-7", "2024-03-05 03:00:00");  // 22:00 on the 4th in New York
    // Writes the same version again. The row must keep its first time; were it stamped anew, the
    // order would move to the day the test runs and vanish from 2024-03-04.
    write("U1", {fill});  // seen again the next morning, as a refresh would

    const ToolRun on_the_day = run({"summary", "--date", "2024-03-04"});
    ASSERT_EQ(on_the_day.status, 0) << on_the_day.err;
    EXPECT_NE(on_the_day.out.find("IBM                1           3.0           +0.00"),
              std::string::npos)
        << on_the_day.out;
    // The stored UTC text starts with 2024-03-05, so a day cut straight from it would put the
    // order here.
    const ToolRun utc_day = run({"summary", "--date", "2024-03-05"});
    EXPECT_EQ(utc_day.out.find("IBM"), std::string::npos) << utc_day.out;
}

TEST_F(JournalDayTest, SummaryDefaultsToTodayInNewYork) {
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Both orders are journalled now, but THEN carries its own time in 2024. Its absence from
    // today's summary shows that the order's time goes before the journalling time. The first
    // order's time is written as epoch milliseconds.
    write("ACC-1", {filled_order("ACC-1", "now", "NOW", "BUY", 1, 10.0, "OPENING",
                                 std::to_string(now_ms)),
                    filled_order("ACC-1", "then", "THEN", "BUY", 1, 10.0, "OPENING",
                                 "2024-03-04T15:00:00Z")});

    const ToolRun r = run({"summary"});

    ASSERT_EQ(r.status, 0) << r.err;
    const auto shown = lines(r.out);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "Day " + new_york_today().value());
    EXPECT_NE(r.out.find("\nNOW "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("THEN"), std::string::npos) << r.out;
}

// Tries `--db` in three places: before the subcommand, directly after it, and behind its other
// options. The first form supplies the expected text and the other two must match it byte for
// byte.
TEST_F(JournalDayTest, DbIsAcceptedBeforeOrAfterTheCommand) {
    write_two_accounts();
    const std::string db = db_.string();
    const std::vector<std::string> commands[] = {
        {"list"},
        {"list", "--symbol", "AAPL", "--all-versions"},
        {"export", "--format", "csv"},
        {"export", "--format", "json"},
        {"summary", "--date", "2024-03-04"},
        {"summary", "--date", "2024-03-04", "--account", "ACC-1"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(command, " ")));
        std::vector<std::string> before = {"--db", db};
        before.insert(before.end(), command.begin(), command.end());
        std::vector<std::string> after = command;
        after.insert(after.begin() + 1, {"--db", db});
        std::vector<std::string> last = command;
        last.insert(last.end(), {"--db", db});

        const ToolRun expected = run_tool(before);
        ASSERT_EQ(expected.status, 0) << expected.err;
        // An empty list, CSV or JSON export is a single line, and two empty results would compare
        // equal without proving that the database was read.
        ASSERT_NE(lines(expected.out).size(), 1u) << "rows to compare";
        for (const auto& args : {after, last}) {
            const ToolRun r = run_tool(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, expected.out);
        }
    }
    // Status 1 rather than 2 shows that the option after the subcommand was parsed and its path
    // used; it is the reading that failed.
    const ToolRun missing = run_tool({"summary", "--db", (dir_ / "none.db").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no journal at "), std::string::npos) << missing.err;
}

// Runs without a database, like the other help tests, and looks for the time zone's name, since
// the date options mean New York days and not UTC days.
TEST_F(JournalDayTest, HelpNamesTheDayRule) {
    for (const char* command : {"summary", "list", "export"}) {
        SCOPED_TRACE(command);
        const ToolRun r = run_tool({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("America/New_York"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--db"), std::string::npos) << r.out;
    }
    EXPECT_NE(run_tool({"summary", "--help"}).out.find("--account"), std::string::npos);
}

}  // namespace
}  // namespace velquor::journal

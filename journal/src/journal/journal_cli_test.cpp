#include "journal/journal_cli.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "history/order_journal.hpp"
#include "journal/day_summary.hpp"
#include "journal/journal_rows.hpp"
#include "model/json.hpp"
#include "temp_dir.hpp"

namespace velquor::journal {
namespace {

using testing_support::TempDir;

Order version_of(std::string chain, std::int64_t version, std::string symbol, std::string side,
                 std::string status, double quantity, std::optional<double> fill = {},
                 std::string effect = "OPENING", std::string time = "t") {
    Order o;
    o.account = "ACC-1";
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

// A journal written by the program's own journal writer, and the tool run against it.
class JournalCliTest : public ::testing::Test {
protected:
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
        batches.back().orders[0].account = "ACC-2";
        batches.back().orders[0].tif = "DAY, \"odd\"";
        journal->write(batches);
    }

    ToolRun run(std::vector<std::string> args, bool with_db = true) {
        std::vector<std::string> all = {"velquor-journal"};
        if (with_db) {
            all.insert(all.end(), {"--db", db_.string()});
        }
        all.insert(all.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        for (const auto& a : all) {
            argv.push_back(a.c_str());
        }
        std::ostringstream out;
        std::ostringstream err;
        ToolRun r;
        r.status = run_journal_cli(static_cast<int>(argv.size()), argv.data(), "0.9.360 (test)",
                                   out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    TempDir dir_;
    std::filesystem::path db_ = dir_ / "orders.db";
};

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
    ASSERT_EQ(shown.size(), 5u) << r.out;
    EXPECT_TRUE(shown[0].starts_with("Logged (UTC)  ")) << shown[0];
    const char* order[] = {"m1", "c1", "o2", "o1"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(shown[i + 1].find(std::string("  ") + order[i] + "  "), std::string::npos)
            << shown[i + 1];
    }
    EXPECT_NE(shown[4].find("FILLED"), std::string::npos) << "the latest of o1's versions";
    // Columns line up: every line has "Symbol" material at the same offset.
    const auto at = shown[0].find("Symbol");
    EXPECT_EQ(shown[1].substr(at, 4), "MSFT");
    EXPECT_EQ(shown[2].substr(at, 4), "AAPL");
}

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
        EXPECT_EQ(lines(r.out).size(), c.rows + 1) << fmt::format("{}", fmt::join(c.args, " "));
    }
}

TEST_F(JournalCliTest, CsvFollowsRfc4180) {
    const ToolRun r = run({"export", "--format", "csv", "--symbol", "MSFT"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out, "\r\n");
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0],
              "logged_at,account_id,order_id,order_chain_id,version,instrument,side,order_type,"
              "status,final_status,quantity,limit_price,average_price,filled_quantity,tif,"
              "issue_time,transaction_time");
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
    const Json& first_version = parsed->back();
    EXPECT_EQ(first_version["order_chain_id"], "o1");
    EXPECT_EQ(first_version["version"], 1);
    EXPECT_EQ(first_version["status"], "WORKING");
    EXPECT_TRUE(first_version["average_price"].is_null());
    EXPECT_EQ(first_version["quantity"], 100.0);
    EXPECT_TRUE(r.out.find("{\"logged_at\":") != std::string::npos) << "columns in order";
}

TEST_F(JournalCliTest, SummaryUsesTheOrdersTablesFifoRule) {
    const ToolRun r = run({"summary", "--date", local_today()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, fmt::format("Day {}\n"
                                 "Symbol         Fills    Filled qty    Realized P&L\n"
                                 "AAPL               3         270.0         +220.00\n"
                                 "Total              3         270.0         +220.00\n",
                                 local_today()));
    const ToolRun other_day = run({"summary", "--date", "2001-02-03"});
    ASSERT_EQ(other_day.status, 0);
    EXPECT_NE(other_day.out.find("Total              0           0.0           +0.00"),
              std::string::npos)
        << other_day.out;
}

TEST_F(JournalCliTest, ErrorsAndExitStatus) {
    std::ofstream(dir_ / "notes.txt") << "not a database, just text\n";
    {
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

TEST_F(JournalCliTest, HelpForTheToolAndEachCommand) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"list", "--help"}, {"export", "--help"},
          {"summary", "--help"}}) {
        const ToolRun r = run(args, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(args.size() == 1 ? "summary" : args[0]), std::string::npos);
    }
    EXPECT_NE(run({"summary", "--help"}, false).out.find("--date"), std::string::npos);
    EXPECT_NE(run({"list", "--help"}, false).out.find("--all-versions"), std::string::npos);
}

}  // namespace
}  // namespace velquor::journal

#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "history/journal_row.hpp"
#include "history/sqlite_handle.hpp"
#include "model/order.hpp"

// Helpers shared by the order journal tests: a scratch folder, a realistic order and a reader
// of the rows stored in a database file.
namespace velquor::journal_test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velquor-journal-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// An order with every stored field and two legs.
inline Order full_order(std::string order_id, std::optional<std::int64_t> version) {
    Order o;
    o.account = "ACC-7";
    o.order_id = std::move(order_id);
    o.order_code = "OC-91";
    o.version = version;
    o.client_order_id = "client-3";
    o.order_type = "LIMIT";
    o.instrument = "AAPL";
    o.status = "WORKING";
    o.final_status = false;
    o.side = "BUY";
    o.tif = "GTC";
    o.legs = std::vector<OrderLeg>{{"AAPL", "OPENING", 187.25, 1.0, 100.0, 40.0, 60.0, 187.2},
                                   {"AAPL", "CLOSING", 188.0, 1.0, 50.0, 0.0, 50.0, {}}};
    o.issue_time = "2024-03-04T14:30:00.123Z";
    o.transaction_time = "2024-03-04T14:30:05.456Z";
    o.order_chain_id = "CHAIN-1";
    o.quantity = 100.0;
    o.limit_price = 187.25;
    o.average_price = 187.2;
    o.filled_quantity = 40.0;
    o.remaining_quantity = 60.0;
    o.time_in_force = "DAY";
    return o;
}

/// An order that carries only an id and, optionally, a version.
inline Order bare_order(std::optional<std::string> order_id, std::optional<std::int64_t> version) {
    Order o;
    o.order_id = std::move(order_id);
    o.version = version;
    return o;
}

/// The seventeen written columns of one row of `orders`.
struct StoredRow {
    std::optional<std::string> account_id;
    std::optional<std::string> order_id;
    std::optional<std::string> order_chain_id;
    std::optional<std::int64_t> version;
    std::optional<std::string> instrument;
    std::optional<std::string> side;
    std::optional<std::string> order_type;
    std::optional<std::string> status;
    std::optional<std::int64_t> final_status;
    std::optional<double> quantity;
    std::optional<double> limit_price;
    std::optional<double> average_price;
    std::optional<double> filled_quantity;
    std::optional<std::string> tif;
    std::optional<std::string> issue_time;
    std::optional<std::string> transaction_time;
    std::optional<std::string> raw_json;

    bool operator==(const StoredRow&) const = default;
};

inline void PrintTo(const StoredRow& r, std::ostream* out) {
    using ::testing::PrintToString;
    *out << "{account_id=" << PrintToString(r.account_id)
         << " order_id=" << PrintToString(r.order_id)
         << " order_chain_id=" << PrintToString(r.order_chain_id)
         << " version=" << PrintToString(r.version)
         << " instrument=" << PrintToString(r.instrument) << " side=" << PrintToString(r.side)
         << " order_type=" << PrintToString(r.order_type)
         << " status=" << PrintToString(r.status)
         << " final_status=" << PrintToString(r.final_status)
         << " quantity=" << PrintToString(r.quantity)
         << " limit_price=" << PrintToString(r.limit_price)
         << " average_price=" << PrintToString(r.average_price)
         << " filled_quantity=" << PrintToString(r.filled_quantity)
         << " tif=" << PrintToString(r.tif) << " issue_time=" << PrintToString(r.issue_time)
         << " transaction_time=" << PrintToString(r.transaction_time)
         << " raw_json=" << PrintToString(r.raw_json) << "}";
}

/// Opens `path` for a test's own queries; fails the test when it cannot.
inline SqliteDb open_for_test(const std::filesystem::path& path) {
    auto db = SqliteDb::open(path);
    EXPECT_TRUE(db.has_value()) << db.error();
    return db ? std::move(*db) : SqliteDb();
}

/// Every row of `orders`, oldest id first, read as the journal tool reads them.
inline std::vector<StoredRow> read_rows(const std::filesystem::path& path) {
    SqliteDb db = open_for_test(path);
    auto select = db.prepare(std::string("SELECT ") + journal_row_columns +
                             " FROM orders ORDER BY id");
    EXPECT_TRUE(select.has_value()) << select.error();
    std::vector<StoredRow> rows;
    while (select && select->step() == StepResult::Row) {
        JournalRow r = journal_row_at(*select);
        rows.push_back({r.account_id, r.order_id, r.order_chain_id, r.version, r.instrument,
                        r.side, r.order_type, r.status, r.final_status, r.quantity,
                        r.limit_price, r.average_price, r.filled_quantity, r.tif, r.issue_time,
                        r.transaction_time, r.raw_json});
    }
    return rows;
}

/// The first column of the first row `sql` yields; nothing for no row or NULL.
inline std::optional<std::string> query_text(const std::filesystem::path& path, const char* sql) {
    SqliteDb db = open_for_test(path);
    auto select = db.prepare(sql);
    EXPECT_TRUE(select.has_value()) << select.error();
    if (!select || select->step() != StepResult::Row) {
        return std::nullopt;
    }
    return select->column_text(0);
}

/// Runs `sql` on `path`, failing the test when SQLite refuses it.
inline void exec_sql(const std::filesystem::path& path, const char* sql) {
    SqliteDb db = open_for_test(path);
    auto done = db.exec(sql);
    EXPECT_TRUE(done.has_value()) << done.error();
}

}  // namespace velquor::journal_test

// Order journal throughput, in rows per second (items_per_second), measured end to end: from
// starting the logger and sending the batches until its thread has written every row and
// closed the database. Beside it, in the same run, a bare loop of prepared inserts of the same
// rows (JSON computed beforehand, one transaction per 100 rows) and the journal's own write
// path with one commit per row (BM_JournalWrite/rows_per_txn:1). Every run starts from a new
// database file, and its time includes opening it. The disk is shared, so compare figures of
// one run made with --benchmark_enable_random_interleaving=true and a few repetitions.
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "history/order_journal.hpp"
#include "history/order_logger.hpp"
#include "model/order.hpp"

namespace velquor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t rows_per_run = 20000;
constexpr std::int64_t rows_per_row_commit_run = 500;
constexpr std::chrono::minutes drain_limit{5};

class ScratchDb {
public:
    ScratchDb() {
        std::string pattern = std::filesystem::temp_directory_path() / "velquor-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
    }
    ScratchDb(const ScratchDb&) = delete;
    ScratchDb& operator=(const ScratchDb&) = delete;
    ~ScratchDb() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::filesystem::path path() const { return dir_ / "orders.db"; }

private:
    std::filesystem::path dir_;
};

// A partly filled limit order as the stream reports it, with its leg; about 700 bytes of JSON.
Order bench_order(std::int64_t n) {
    const std::string id = std::to_string(100000000 + n);
    Order o;
    o.account = "default:D1234567";
    o.order_id = id;
    o.order_code = "OC-" + id;
    o.version = 3;
    o.client_order_id = "c-7f3a9e12-" + id;
    o.action_code = "NEW";
    o.leg_count = 1;
    o.order_type = "LIMIT";
    o.instrument = "NVDA";
    o.status = n % 5 == 0 ? "COMPLETED" : "WORKING";
    o.final_status = n % 5 == 0;
    o.side = n % 2 == 0 ? "BUY" : "SELL";
    o.tif = "GTC";
    o.legs = std::vector<OrderLeg>{{"NVDA", "OPENING", 903.15, 1.0, 250.0, 120.0, 130.0, 903.12}};
    o.issue_time = "2024-06-03T14:31:07.412Z";
    o.transaction_time = "2024-06-03T14:31:09.877Z";
    o.order_chain_id = "CH-" + id;
    o.quantity = 250.0;
    o.limit_price = 903.15;
    o.average_price = 903.12;
    o.filled_quantity = 120.0;
    o.remaining_quantity = 130.0;
    o.reject_reason = std::nullopt;
    o.time_in_force = "GTC";
    return o;
}

std::vector<Order> bench_orders(std::int64_t count) {
    std::vector<Order> orders;
    orders.reserve(static_cast<std::size_t>(count));
    for (std::int64_t n = 0; n < count; ++n) {
        orders.push_back(bench_order(n));
    }
    return orders;
}

std::vector<std::vector<Order>> split(const std::vector<Order>& orders, std::size_t size) {
    std::vector<std::vector<Order>> batches;
    for (std::size_t at = 0; at < orders.size(); at += size) {
        const auto end = orders.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(orders.size(), at + size));
        batches.emplace_back(orders.begin() + static_cast<std::ptrdiff_t>(at), end);
    }
    return batches;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::int64_t stored_rows(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    std::int64_t rows = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM orders", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW) {
        rows = sqlite3_column_int64(count, 0);
    }
    sqlite3_finalize(count);
    sqlite3_close_v2(db);
    return rows;
}

void report(benchmark::State& state, std::int64_t rows_per_iteration) {
    state.SetItemsProcessed(state.iterations() * rows_per_iteration);
    state.counters["json_bytes"] =
        static_cast<double>(write_order_json(bench_order(0)).size());
}

void BM_JournalEndToEnd(benchmark::State& state) {
    const auto orders = bench_orders(rows_per_run);
    for (auto _ : state) {
        ScratchDb db;
        auto batches = split(orders, static_cast<std::size_t>(state.range(0)));
        const auto start = Clock::now();
        auto logger = start_order_logger(db.path());
        if (!logger) {
            state.SkipWithError(logger.error().message.c_str());
            break;
        }
        for (auto& batch : batches) {
            logger->log("default:D1234567", std::move(batch));
        }
        const auto outcome = logger->finish(drain_limit);
        state.SetIterationTime(seconds_since(start));
        if (!outcome || !outcome->has_value() || stored_rows(db.path()) != rows_per_run) {
            state.SkipWithError("the journal did not store every row");
            break;
        }
    }
    report(state, rows_per_run);
}
BENCHMARK(BM_JournalEndToEnd)
    ->ArgName("batch")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The journal's write path on the calling thread, in transactions of a fixed size. One row
// per transaction is the per-row-commit figure (fewer rows: each commit waits for the disk);
// beside the bare loop at the same size it shows what serialising and binding cost.
void BM_JournalWrite(benchmark::State& state) {
    const auto rows_per_txn = static_cast<std::size_t>(state.range(0));
    const std::int64_t rows = rows_per_txn == 1 ? rows_per_row_commit_run : rows_per_run;
    const auto orders = bench_orders(rows);
    for (auto _ : state) {
        ScratchDb db;
        std::vector<OrderBatch> batches;
        for (auto& batch : split(orders, rows_per_txn)) {
            batches.push_back({"default:D1234567", std::move(batch)});
        }
        const auto start = Clock::now();
        auto journal = OrderJournal::open(db.path());
        if (!journal) {
            state.SkipWithError(journal.error().message.c_str());
            break;
        }
        for (const OrderBatch& batch : batches) {
            journal->write(std::span(&batch, 1));
        }
        state.SetIterationTime(seconds_since(start));
    }
    report(state, rows);
}
BENCHMARK(BM_JournalWrite)
    ->ArgName("rows_per_txn")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void bind_text(sqlite3_stmt* stmt, int index, const std::optional<std::string>& value) {
    if (value) {
        sqlite3_bind_text(stmt, index, value->data(), static_cast<int>(value->size()),
                          SQLITE_STATIC);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

void bind_double(sqlite3_stmt* stmt, int index, std::optional<double> value) {
    if (value) {
        sqlite3_bind_double(stmt, index, *value);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

void bind_row(sqlite3_stmt* stmt, const Order& o, const std::string& raw_json) {
    sqlite3_bind_text(stmt, 1, "default:D1234567", -1, SQLITE_STATIC);
    bind_text(stmt, 2, o.order_id);
    bind_text(stmt, 3, o.order_chain_id);
    sqlite3_bind_int64(stmt, 4, *o.version);
    bind_text(stmt, 5, o.instrument);
    bind_text(stmt, 6, o.side);
    bind_text(stmt, 7, o.order_type);
    bind_text(stmt, 8, o.status);
    sqlite3_bind_int(stmt, 9, *o.final_status ? 1 : 0);
    bind_double(stmt, 10, o.quantity);
    bind_double(stmt, 11, o.limit_price);
    bind_double(stmt, 12, o.average_price);
    bind_double(stmt, 13, o.filled_quantity);
    bind_text(stmt, 14, o.tif);
    bind_text(stmt, 15, o.issue_time);
    bind_text(stmt, 16, o.transaction_time);
    sqlite3_bind_text(stmt, 17, raw_json.data(), static_cast<int>(raw_json.size()),
                      SQLITE_STATIC);
}

// The same file set-up as the journal, then nothing but prepared inserts.
void bare_insert_loop(const std::filesystem::path& path, const std::vector<Order>& orders,
                      const std::vector<std::string>& json, std::size_t rows_per_transaction) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, std::string(orders_schema_sql).c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, orders_insert_sql.data(), static_cast<int>(orders_insert_sql.size()),
                       &insert, nullptr);
    for (std::size_t i = 0; i < orders.size(); ++i) {
        if (i % rows_per_transaction == 0) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
        bind_row(insert, orders[i], json[i]);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        if ((i + 1) % rows_per_transaction == 0 || i + 1 == orders.size()) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
}

void BM_BareInsertLoop(benchmark::State& state) {
    const auto orders = bench_orders(rows_per_run);
    std::vector<std::string> json;
    for (const Order& order : orders) {
        json.push_back(write_order_json(order));
    }
    for (auto _ : state) {
        ScratchDb db;
        const auto start = Clock::now();
        bare_insert_loop(db.path(), orders, json, static_cast<std::size_t>(state.range(0)));
        state.SetIterationTime(seconds_since(start));
        if (stored_rows(db.path()) != rows_per_run) {
            state.SkipWithError("the bare loop did not store every row");
            break;
        }
    }
    report(state, rows_per_run);
}
// 100 rows per transaction is the reference; 1000 matches the journal's largest transaction.
BENCHMARK(BM_BareInsertLoop)
    ->ArgName("rows_per_txn")
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velquor

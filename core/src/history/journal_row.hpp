#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "history/sqlite_handle.hpp"

namespace velquor {

/// One stored order version: the journal's columns as written, NULL as absent.
struct JournalRow {
    std::int64_t id = 0;
    std::string logged_at;  // UTC, "YYYY-MM-DD HH:MM:SS"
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

    bool operator==(const JournalRow&) const = default;
};

/// The column list a SELECT names to read a `JournalRow`, in its field order.
inline constexpr const char* journal_row_columns =
    "id, logged_at, account_id, order_id, order_chain_id, version, instrument, side,"
    " order_type, status, final_status, quantity, limit_price, average_price, filled_quantity,"
    " tif, issue_time, transaction_time, raw_json";

/// The row at a statement that selected `journal_row_columns` first.
JournalRow journal_row_at(const SqliteStatement& statement);

}  // namespace velquor

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "broker/result.hpp"

namespace velquor::journal {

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
};

/// Which rows to read. Dates are "YYYY-MM-DD", inclusive, compared with each row's `row_day`.
struct RowFilter {
    std::optional<std::string> account;
    std::optional<std::string> symbol;
    std::optional<std::string> since;
    std::optional<std::string> until;
    bool all_versions = false;
};

/// The rows of the journal at `path` that pass `filter`, newest first: every version, or only
/// the latest of each order (chain id, else order id), whose day then decides whether the
/// order is within the dates. Opens the file read-only, so a running
/// velquor-tui may go on writing it. Fails with an `Io` error naming the file when it is
/// missing, is no SQLite database, or has no journal table.
Result<std::vector<JournalRow>> read_rows(const std::filesystem::path& path,
                                          const RowFilter& filter);

/// Whether `text` is a valid calendar date written "YYYY-MM-DD".
bool is_date(const std::string& text);

/// The day a row belongs to: the New York day (America/New_York, the orders table's day) of
/// its order's transaction time, else its issue time, else the time it was first journalled.
/// Nothing when none of them names an instant or the time-zone database lacks the zone.
std::optional<std::string> row_day(const JournalRow& row);

/// Today in New York, "YYYY-MM-DD"; nothing when the time-zone database lacks the zone.
std::optional<std::string> new_york_today();

}  // namespace velquor::journal

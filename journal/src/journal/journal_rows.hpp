#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "broker/result.hpp"
#include "history/journal_row.hpp"

namespace velquor::journal {

using ::velquor::JournalRow;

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

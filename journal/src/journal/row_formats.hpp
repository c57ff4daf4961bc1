#pragma once

#include <string>
#include <vector>

#include "journal/journal_rows.hpp"

namespace velquor::journal {

/// The rows as an aligned table for a terminal: one header line, one line per row.
std::string aligned_table(const std::vector<JournalRow>& rows);

/// The column names of both exports, in order.
const std::vector<std::string>& export_columns();

/// RFC 4180 CSV: a header line, then one line per row; CRLF line ends; a field holding a
/// comma, a quote or a line break is quoted, its quotes doubled; NULL is an empty field.
std::string csv_text(const std::vector<JournalRow>& rows);

/// A JSON array, one object per row and line, keys as in `export_columns`; NULL is null.
std::string json_text(const std::vector<JournalRow>& rows);

}  // namespace velquor::journal

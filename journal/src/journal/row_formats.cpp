/*
 * Turns journal rows into a padded table, CSV or JSON text, keeping the order in which the rows
 * arrive. Both exports go through cells_of, which flattens a row into cells matched by position
 * with export_columns; the table picks its own shorter set of columns. A missing value becomes
 * "--" in the table, an empty field in CSV and null in JSON.
 */
#include "journal/row_formats.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "model/json.hpp"
#include "model/number_text.hpp"

namespace velquor::journal {
namespace {

// One exported value: text, a number, or nothing.
struct Cell {
    // Empty means no value. Numbers are held as finished text too, so CSV and JSON print the same
    // digits.
    std::optional<std::string> text;
    // Matters to JSON alone: it decides whether the text is written bare or as a quoted string.
    bool number = false;
};

Cell text_cell(const std::optional<std::string>& value) { return {value, false}; }

Cell number_cell(const std::optional<double>& value) {
    return {value ? std::optional(json_number_text(*value)) : std::nullopt, true};
}

Cell integer_cell(const std::optional<std::int64_t>& value) {
    return {value ? std::optional(std::to_string(*value)) : std::nullopt, true};
}

// The order must match export_columns entry for entry. Nothing ties the two lists together but
// position, so a column added to one and not the other would put values under the wrong names or
// index past the end of the names.
std::vector<Cell> cells_of(const JournalRow& row) {
    return {text_cell(row.logged_at),          text_cell(row.account_id),
            text_cell(row.order_id),           text_cell(row.order_chain_id),
            integer_cell(row.version),         text_cell(row.instrument),
            text_cell(row.side),               text_cell(row.order_type),
            text_cell(row.status),             integer_cell(row.final_status),
            number_cell(row.quantity),         number_cell(row.limit_price),
            number_cell(row.average_price),    number_cell(row.filled_quantity),
            text_cell(row.tif),                text_cell(row.issue_time),
            text_cell(row.transaction_time)};
}

// Quotes a value only if it holds a comma, a quote or a line break, and doubles inner quotes:
// `a,"b"` becomes `"a,""b"""`. A missing value and an empty text both give an empty field.
std::string csv_field(const std::optional<std::string>& value) {
    if (!value) {
        return {};
    }
    if (value->find_first_of(",\"\r\n") == std::string::npos) {
        return *value;
    }
    std::string quoted = "\"";
    for (const char c : *value) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string optional_text(const std::optional<std::string>& value) {
    return value.value_or("--");
}

std::string optional_number(const std::optional<double>& value, int decimals) {
    return value ? fmt::format("{:.{}f}", *value, decimals) : "--";
}

}  // namespace

// These names serve as CSV header and JSON keys, so renaming one changes both formats. The list is
// built once, on first use, and callers share it by reference.
const std::vector<std::string>& export_columns() {
    static const std::vector<std::string> columns = {
        "logged_at",     "account_id",     "order_id",      "order_chain_id",
        "version",       "instrument",     "side",          "order_type",
        "status",        "final_status",   "quantity",      "limit_price",
        "average_price", "filled_quantity", "tif",          "issue_time",
        "transaction_time"};
    return columns;
}

std::string aligned_table(const std::vector<JournalRow>& rows) {
    const std::vector<std::string> heading = {"Logged (UTC)", "Account", "Order", "Symbol",
                                              "Side",         "Type",    "Qty",   "Limit",
                                              "Fill",         "Filled",  "Status"};
    std::vector<std::vector<std::string>> lines = {heading};
    for (const JournalRow& row : rows) {
        // The chain id goes first and the order id stands in for it, the same choice read_rows
        // makes when it groups versions.
        const auto& key = row.order_chain_id ? row.order_chain_id : row.order_id;
        lines.push_back({row.logged_at, optional_text(row.account_id), optional_text(key),
                         optional_text(row.instrument), optional_text(row.side),
                         optional_text(row.order_type), optional_number(row.quantity, 1),
                         optional_number(row.limit_price, 2),
                         optional_number(row.average_price, 2),
                         optional_number(row.filled_quantity, 1), optional_text(row.status)});
    }
    // The heading is the first of `lines`, so a column is at least as wide as its title, and an
    // empty journal still gives a heading line.
    std::vector<std::size_t> widths(heading.size(), 0);
    for (const auto& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    std::string out;
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // The last column is left unpadded, so lines have no trailing blanks.
            text += i + 1 < line.size() ? fmt::format("{:<{}}  ", line[i], widths[i]) : line[i];
        }
        out += text + "\n";
    }
    return out;
}

std::string csv_text(const std::vector<JournalRow>& rows) {
    std::string out = fmt::format("{}\r\n", fmt::join(export_columns(), ","));
    for (const JournalRow& row : rows) {
        std::vector<std::string> fields;
        for (const Cell& cell : cells_of(row)) {
            fields.push_back(csv_field(cell.text));
        }
        out += fmt::format("{}\r\n", fmt::join(fields, ","));
    }
    return out;
}

std::string json_text(const std::vector<JournalRow>& rows) {
    std::string out = "[";
    const auto& names = export_columns();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto cells = cells_of(rows[r]);
        // nlohmann keeps keys sorted; written by hand so they keep the column order.
        std::string line = "{";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            std::string value = "null";
            if (cells[i].text) {
                // Numbers are already JSON text and go in bare; strings pass through the JSON
                // writer, which adds the quotes and escapes.
                value = cells[i].number ? *cells[i].text : compact_json(Json(*cells[i].text));
            }
            line += fmt::format("{}{}:{}", i == 0 ? "" : ",", compact_json(Json(names[i])), value);
        }
        // `line` still lacks its closing brace; the doubled brace in the format supplies it. The
        // comma goes before each object but the first, so none trails: two rows give "[",
        // "{...},", "{...}" and "]" on four lines.
        out += fmt::format("{}\n{}}}", r == 0 ? "" : ",", line);
    }
    // Without rows the result is "[]" on one line, still a valid array.
    return out + (rows.empty() ? "]\n" : "\n]\n");
}

}  // namespace velquor::journal

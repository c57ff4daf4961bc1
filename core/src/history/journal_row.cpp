/*
 * Turns the current row of a SELECT into a `JournalRow`, reading columns by position.
 */
#include "history/journal_row.hpp"

namespace velquor {

// The indexes follow the order of `journal_row_columns`, so a column added or moved there must be
// moved here too.
JournalRow journal_row_at(const SqliteStatement& s) {
    JournalRow row;
    // The id and the log time are not optional fields, so NULL becomes 0 and an empty string; the
    // other columns keep NULL as absent.
    row.id = s.column_int64(0).value_or(0);
    row.logged_at = s.column_text(1).value_or("");
    row.account_id = s.column_text(2);
    row.order_id = s.column_text(3);
    row.order_chain_id = s.column_text(4);
    row.version = s.column_int64(5);
    row.instrument = s.column_text(6);
    row.side = s.column_text(7);
    row.order_type = s.column_text(8);
    row.status = s.column_text(9);
    row.final_status = s.column_int64(10);
    row.quantity = s.column_double(11);
    row.limit_price = s.column_double(12);
    row.average_price = s.column_double(13);
    row.filled_quantity = s.column_double(14);
    row.tif = s.column_text(15);
    row.issue_time = s.column_text(16);
    row.transaction_time = s.column_text(17);
    row.raw_json = s.column_text(18);
    return row;
}

}  // namespace velquor

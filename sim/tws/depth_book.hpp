#pragma once

#include <array>
#include <string>
#include <vector>

#include "tws/quote.hpp"

namespace velquor::sim {

/// The wire's side codes for depth rows.
inline constexpr int kAskSide = 0;
inline constexpr int kBidSide = 1;

/// The wire's depth operations.
inline constexpr int kInsertRow = 0;
inline constexpr int kUpdateRow = 1;
inline constexpr int kDeleteRow = 2;

struct DepthRow {
    std::string venue;
    long long price = 0;  ///< ticks
    long long size = 0;

    bool operator==(const DepthRow&) const = default;
};

struct DepthOp {
    int position = 0;
    int operation = kInsertRow;
    int side = kBidSide;
    DepthRow row;
};

/// The rows a quote implies for one side: the best row at the quote's price and size, then one
/// level a tick further out per row. Fewer rows when prices would reach zero.
std::vector<DepthRow> depth_rows(const Quote& quote, int side, int rows);

/// The book one depth subscription has been sent. Keeps to the operations every reading of
/// them agrees on: rows built up by inserts at 0, 1, 2, ..., then updates in place, inserts
/// only at the end and deletes only of the last row.
class DepthBook {
public:
    explicit DepthBook(int rows) : rows_(rows) {}

    /// The operations that bring the sent rows to `quote`, bid and ask rows interleaved by
    /// position; none when nothing changed.
    std::vector<DepthOp> follow(const Quote& quote);

private:
    int rows_;
    std::array<std::vector<DepthRow>, 2> sent_;  // by side code
};

}  // namespace velquor::sim

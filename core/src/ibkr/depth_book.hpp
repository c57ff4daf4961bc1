#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "broker/broker_event.hpp"
#include "ibkr/tws/market_data.hpp"

namespace velquor::ibkr {

/// One symbol's book built from TWS depth rows. Each row is a venue's (or market maker's)
/// quote, so several rows can share a price: the book is kept by row, not by price.
/// TWS's insert and delete are read as list operations (the rows below shift), which agrees
/// with the overwrite reading whenever TWS appends and deletes only at the end, as it does.
class DepthBook {
public:
    explicit DepthBook(std::size_t rows_per_side) : rows_per_side_(rows_per_side) {}

    /// False when the row names no row of the book (nothing changed).
    bool apply(const tws::DepthRow& row);
    /// TWS reset the book (error 317): both sides start empty.
    void clear();
    event::Depth to_event(const std::string& symbol) const;

private:
    struct Row {
        double price = 0.0;
        std::optional<double> size;
        std::string market_maker;
    };

    std::size_t rows_per_side_;
    std::vector<Row> bids_;
    std::vector<Row> asks_;
};

}  // namespace velquor::ibkr

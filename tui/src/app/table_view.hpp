#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace velquor::app {

/// The selection state of one table; drawing moves `offset` so the selected row stays visible.
struct TableView {
    std::optional<std::size_t> selected;
    std::size_t offset = 0;

    void clear() {
        selected.reset();
        offset = 0;
    }

    bool operator==(const TableView&) const = default;
};

/// The item a table's selection was on when the last pass ended: its row then, its identity
/// (an order's key, a position's symbol), its symbol and the account it belonged to.
struct SelectedItem {
    std::size_t row = 0;
    std::string key;
    std::optional<std::string> symbol;
    std::optional<std::string> account;

    bool operator==(const SelectedItem&) const = default;
};

}  // namespace velquor::app

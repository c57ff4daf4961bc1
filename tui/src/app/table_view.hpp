#pragma once

#include <cstddef>
#include <optional>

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

}  // namespace velquor::app

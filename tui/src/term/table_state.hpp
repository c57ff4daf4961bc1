#pragma once

#include <cstddef>
#include <optional>

namespace velquor::term {

/// The selection of a table and its scroll position, kept by the caller between frames.
/// Drawing a table writes `offset` only, never `selected`.
struct TableState {
    /// Index of the selected row, if any.
    std::optional<std::size_t> selected{};
    /// Index of the first row shown.
    std::size_t offset = 0;

    /// Moves `offset` the least that brings the selected row into the `visible` rows shown from
    /// it (a selection past the end counts as the last row), then pulls it back so that no
    /// empty rows show while rows are hidden above. No rows: offset 0.
    void scroll_into_view(std::size_t row_count, std::size_t visible);

    bool operator==(const TableState&) const = default;
};

}  // namespace velquor::term

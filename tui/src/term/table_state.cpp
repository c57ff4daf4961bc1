#include "term/table_state.hpp"

#include <algorithm>

namespace velquor::term {

void TableState::scroll_into_view(std::size_t row_count, std::size_t visible) {
    if (row_count == 0) {
        offset = 0;
        return;
    }
    // Even a table with no room for rows keeps the selected row as its first.
    const std::size_t shown = std::max<std::size_t>(visible, 1);
    if (selected) {
        const std::size_t row = std::min(*selected, row_count - 1);
        if (row < offset) {
            offset = row;
        } else if (row >= offset + shown) {
            offset = row + 1 - shown;
        }
    }
    offset = std::min(offset, row_count - std::min(shown, row_count));
}

}  // namespace velquor::term

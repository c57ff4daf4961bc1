/*
 * Stands in for a console by holding two buffers. Updates and clears act on the pending one, and a
 * flush copies it to the shown one, so tests see only flushed content. The flush also closes the
 * record of received positions and starts a new one.
 */
#include "term/test_backend.hpp"

namespace velquor::term {

TestBackend::TestBackend(std::uint16_t width, std::uint16_t height)
    : pending_(Rect{0, 0, width, height}), shown_(Rect{0, 0, width, height}) {}

void TestBackend::resize(std::uint16_t width, std::uint16_t height) {
    pending_.resize(Rect{0, 0, width, height});
    shown_.resize(Rect{0, 0, width, height});
}

Size TestBackend::size() const {
    return Size{pending_.area().width, pending_.area().height};
}

TermStatus TestBackend::draw(std::span<const CellUpdate> updates) {
    for (const CellUpdate& update : updates) {
        if (Cell* target = pending_.cell(update.x, update.y)) {
            *target = *update.cell;
        }
        // Recorded even when the buffer gave no cell for the position.
        received_.push_back(Position{update.x, update.y});
    }
    return {};
}

TermStatus TestBackend::flush() {
    shown_ = pending_;
    last_flushed_ = std::move(received_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    received_.clear();
    ++flushes_;
    return {};
}

TermStatus TestBackend::hide_cursor() {
    cursor_visible_ = false;
    return {};
}

TermStatus TestBackend::show_cursor() {
    cursor_visible_ = true;
    return {};
}

TermStatus TestBackend::clear() {
    pending_.reset();
    ++clears_;
    return {};
}

}  // namespace velquor::term

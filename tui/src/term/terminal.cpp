/*
 * Renders each frame into the spare one of two buffers and sends the backend its difference from
 * the previous frame. The buffers swap only after a successful flush, so `last_frame` is unchanged
 * by a failed draw.
 */
#include "term/terminal.hpp"

#include <vector>

namespace velquor::term {

Terminal::Terminal(Backend& backend) : backend_(backend) {}

TermStatus Terminal::draw(const std::function<void(Frame&)>& render) {
    const Size size = backend_.size();
    const Rect area{0, 0, size.width, size.height};
    Buffer& previous = buffers_[1 - current_];
    Buffer& next = buffers_[current_];
    if (area != previous.area()) {
        full_repaint_ = true;
    }
    next.resize(area);

    Frame frame(next);
    render(frame);

    std::vector<CellUpdate> updates;
    if (full_repaint_) {
        if (TermStatus cleared = backend_.clear(); !cleared) {
            return cleared;
        }
        // Diffing from an empty buffer lists every cell of the frame, blanks included.
        updates = Buffer{}.diff(next);
    } else {
        updates = previous.diff(next);
    }
    if (TermStatus drawn = backend_.draw(updates); !drawn) {
        return drawn;
    }
    if (TermStatus flushed = backend_.flush(); !flushed) {
        return flushed;
    }
    // Reached only after the flush, so a failed full repaint is repeated in full.
    full_repaint_ = false;
    current_ = 1 - current_;
    return {};
}

}  // namespace velquor::term

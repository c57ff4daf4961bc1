#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "term/backend.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"
#include "term/rect.hpp"
#include "term/term_error.hpp"

namespace velquor::term {

/// Draws frames on a backend, keeping the previous frame so that only changed cells are sent.
/// The first frame, the first one after a size change and the first one after
/// `request_full_repaint` clear the backend and send every cell.
class Terminal {
  public:
    /// Draws on `backend`, which must outlive the terminal.
    explicit Terminal(Backend& backend);

    /// Reads the backend's size, lets `render` fill a blank frame of that size, sends the
    /// changed cells and flushes. Stops at the first backend error.
    TermStatus draw(const std::function<void(Frame&)>& render);

    /// Makes the next draw clear the backend and send every cell.
    void request_full_repaint() { full_repaint_ = true; }

    /// The area of the last frame drawn.
    Rect area() const { return last_frame().area(); }
    /// The last frame drawn.
    const Buffer& last_frame() const { return buffers_[1 - current_]; }

  private:
    Backend& backend_;
    std::array<Buffer, 2> buffers_;
    std::size_t current_ = 0;
    bool full_repaint_ = true;
};

}  // namespace velquor::term

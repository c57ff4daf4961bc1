#pragma once

#include <concepts>

#include "term/buffer.hpp"
#include "term/rect.hpp"

namespace velquor::term {

/// Anything drawn into a rectangle of a buffer.
template <class W>
concept Widget = requires(const W& widget, const Rect& area, Buffer& buffer) {
    widget.render(area, buffer);
};

/// A widget whose drawing reads and updates a state kept by the caller.
template <class W, class State>
concept StatefulWidget = requires(const W& widget, const Rect& area, Buffer& buffer, State& state) {
    widget.render(area, buffer, state);
};

/// One frame being drawn: the buffer that becomes the next screen.
class Frame {
  public:
    explicit Frame(Buffer& buffer) : buffer_(buffer) {}

    /// The whole screen.
    Rect area() const { return buffer_.area(); }
    Buffer& buffer() { return buffer_; }

    template <Widget W>
    void render(const W& widget, const Rect& area) {
        widget.render(area, buffer_);
    }

    template <class W, class State>
    requires StatefulWidget<W, State>
    void render(const W& widget, const Rect& area, State& state) {
        widget.render(area, buffer_, state);
    }

  private:
    Buffer& buffer_;
};

}  // namespace velquor::term

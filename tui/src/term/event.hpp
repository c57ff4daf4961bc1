#pragma once

#include <variant>

#include "term/key_event.hpp"

namespace velquor::term {

/// The console changed size. The new size is the backend's `size()`; `Terminal` follows it on
/// its next draw.
struct ResizeEvent {
    bool operator==(const ResizeEvent&) const = default;
};

/// One input event from the console.
using Event = std::variant<KeyEvent, ResizeEvent>;

}  // namespace velquor::term

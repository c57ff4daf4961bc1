#pragma once

#include <span>

#include "term/buffer.hpp"
#include "term/rect.hpp"
#include "term/term_error.hpp"

namespace velquor::term {

/// A surface that shows cells: a real console or an in-memory one for tests. Used from one
/// thread at a time.
class Backend {
  public:
    virtual ~Backend() = default;

    /// The current size of the surface in cells.
    virtual Size size() const = 0;
    /// Writes the given cells; they show after the next `flush`.
    virtual TermStatus draw(std::span<const CellUpdate> updates) = 0;
    /// Makes everything drawn since the last flush visible.
    virtual TermStatus flush() = 0;
    virtual TermStatus hide_cursor() = 0;
    virtual TermStatus show_cursor() = 0;
    /// Blanks the whole surface (visible after the next flush).
    virtual TermStatus clear() = 0;
};

}  // namespace velquor::term

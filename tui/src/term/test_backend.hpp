#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "term/backend.hpp"
#include "term/buffer.hpp"
#include "term/rect.hpp"

namespace velquor::term {

/// An in-memory backend for tests: a buffer that receives the cells, plus a record of what the
/// terminal asked of it.
class TestBackend final : public Backend {
  public:
    TestBackend(std::uint16_t width, std::uint16_t height);

    /// Changes the size, as a console window resize would; the content is blanked.
    void resize(std::uint16_t width, std::uint16_t height);

    /// What the screen shows (as of the last flush).
    const Buffer& buffer() const { return shown_; }
    /// The screen's rows as text.
    std::vector<std::string> lines() const { return shown_.lines(); }
    /// Positions of the cells received between the last two flushes, in the order received.
    const std::vector<Position>& last_flushed_cells() const { return last_flushed_; }
    std::size_t flush_count() const { return flushes_; }
    std::size_t clear_count() const { return clears_; }
    bool cursor_visible() const { return cursor_visible_; }

    Size size() const override;
    TermStatus draw(std::span<const CellUpdate> updates) override;
    TermStatus flush() override;
    TermStatus hide_cursor() override;
    TermStatus show_cursor() override;
    TermStatus clear() override;

  private:
    Buffer pending_;
    Buffer shown_;
    std::vector<Position> received_;
    std::vector<Position> last_flushed_;
    std::size_t flushes_ = 0;
    std::size_t clears_ = 0;
    bool cursor_visible_ = true;
};

}  // namespace velquor::term

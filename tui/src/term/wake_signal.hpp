#pragma once

#include <expected>
#include <memory>

#include "term/term_error.hpp"

namespace velquor::term {

/// A flag other threads raise to end a wait for console input early: the key reader watches
/// it beside the console. `raise` is safe from any thread (and from a signal handler);
/// `take` and `fd` belong to the one waiting thread.
class WakeSignal {
  public:
    /// A lowered signal; an error when the system has no pipe to give.
    static std::expected<std::unique_ptr<WakeSignal>, TermError> open();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    /// Raises the signal; raising a raised signal changes nothing.
    void raise() const noexcept;
    /// Lowers the signal; true when it had been raised.
    bool take() noexcept;
    /// Readable (for `poll`) while the signal is raised.
    int fd() const { return read_fd_; }

  private:
    WakeSignal(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}

    int read_fd_;
    int write_fd_;
};

}  // namespace velquor::term

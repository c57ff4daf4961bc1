#include "term/wake_signal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velquor::term {

std::expected<std::unique_ptr<WakeSignal>, TermError> WakeSignal::open() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return std::unexpected(
            TermError{std::string("cannot create the wake-up pipe: ") + std::strerror(errno)});
    }
    return std::unique_ptr<WakeSignal>(new WakeSignal(fds[0], fds[1]));
}

WakeSignal::~WakeSignal() {
    ::close(read_fd_);
    ::close(write_fd_);
}

void WakeSignal::raise() const noexcept {
    const char byte = 1;
    // A full pipe is a raised signal already; nothing else can go wrong that a retry mends.
    [[maybe_unused]] const auto written = ::write(write_fd_, &byte, 1);
}

bool WakeSignal::take() noexcept {
    bool raised = false;
    char bytes[64];
    while (::read(read_fd_, bytes, sizeof bytes) > 0) {
        raised = true;
    }
    return raised;
}

}  // namespace velquor::term

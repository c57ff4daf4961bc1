#include "term/curses/key_reader.hpp"

#include <algorithm>
#include <climits>
#include <utility>

#include <poll.h>
#include <unistd.h>

#include "term/curses/curses_api.hpp"

namespace velquor::term::curses {
namespace {

// Whether standard input has hung up or failed: then every read ends at once with nothing,
// and waiting on would spin.
bool input_gone() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int poll_ms(std::chrono::milliseconds timeout) {
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), -1, INT_MAX));
}

}  // namespace

CursesKeyReader::CursesKeyReader(const CursesBackend& backend) : backend_(backend) {}

std::expected<std::optional<CursesInput>, TermError> CursesKeyReader::read_input(
    std::chrono::milliseconds timeout) {
    wtimeout(stdscr, poll_ms(timeout));
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    if (status == ERR) {
        if (input_gone()) {
            return std::unexpected(TermError{"the console input was closed"});
        }
        return std::nullopt;
    }
    return CursesInput{status == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
}

std::expected<std::optional<CursesInput>, TermError> CursesKeyReader::read_input_or_wake(
    std::chrono::milliseconds timeout, WakeSignal& wake) {
    // Curses may hold input of its own (typed ahead, or read with an escape sequence), which
    // the console's descriptor no longer shows.
    auto held = read_input(std::chrono::milliseconds{0});
    if (!held || *held) {
        return held;
    }
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
    const int ready = ::poll(watched, 2, poll_ms(timeout));
    if (ready == 0) {
        return std::nullopt;
    }
    // Console input, a hang-up, or a signal (a resize): curses tells which.
    if (ready < 0 || watched[0].revents != 0) {
        return read_input(std::chrono::milliseconds{0});
    }
    wake.take();
    return std::nullopt;
}

std::expected<std::optional<Event>, TermError> CursesKeyReader::read(
    std::chrono::milliseconds timeout, WakeSignal* wake) {
    if (!backend_.is_open()) {
        return std::nullopt;
    }
    std::optional<CursesInput> first = std::exchange(pending_, std::nullopt);
    if (!first) {
        auto read = wake != nullptr ? read_input_or_wake(timeout, *wake) : read_input(timeout);
        if (!read) {
            return std::unexpected(read.error());
        }
        first = *read;
    }
    if (!first) {
        return std::nullopt;
    }
    std::optional<CursesInput> follow_up;
    if (*first == char_input(27)) {
        // A failure here surfaces on the next read.
        follow_up = read_input(std::chrono::milliseconds{0}).value_or(std::nullopt);
    }
    DecodedInput decoded = decode_curses_input(*first, follow_up);
    if (follow_up && !decoded.used_follow_up) {
        pending_ = follow_up;
    }
    return std::move(decoded.event);
}

}  // namespace velquor::term::curses

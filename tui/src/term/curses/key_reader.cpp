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

}  // namespace

CursesKeyReader::CursesKeyReader(const CursesBackend& backend) : backend_(backend) {}

std::expected<std::optional<CursesInput>, TermError> CursesKeyReader::read_input(
    std::chrono::milliseconds timeout) {
    const auto ms =
        static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), -1, INT_MAX));
    wtimeout(stdscr, ms);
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

std::expected<std::optional<Event>, TermError> CursesKeyReader::read(
    std::chrono::milliseconds timeout) {
    if (!backend_.is_open()) {
        return std::nullopt;
    }
    std::optional<CursesInput> first = std::exchange(pending_, std::nullopt);
    if (!first) {
        auto read = read_input(timeout);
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

#include "term/curses/key_reader.hpp"

#include <algorithm>
#include <climits>
#include <utility>

#include "term/curses/curses_api.hpp"

namespace velquor::term::curses {

CursesKeyReader::CursesKeyReader(const CursesBackend& backend) : backend_(backend) {}

std::optional<CursesInput> CursesKeyReader::read_input(std::chrono::milliseconds timeout) {
    const auto ms =
        static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), -1, INT_MAX));
    wtimeout(stdscr, ms);
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    if (status == ERR) {
        return std::nullopt;
    }
    return CursesInput{status == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
}

std::optional<Event> CursesKeyReader::read(std::chrono::milliseconds timeout) {
    if (!backend_.is_open()) {
        return std::nullopt;
    }
    std::optional<CursesInput> first = std::exchange(pending_, std::nullopt);
    if (!first) {
        first = read_input(timeout);
    }
    if (!first) {
        return std::nullopt;
    }
    std::optional<CursesInput> follow_up;
    if (*first == char_input(27)) {
        follow_up = read_input(std::chrono::milliseconds{0});
    }
    DecodedInput decoded = decode_curses_input(*first, follow_up);
    if (follow_up && !decoded.used_follow_up) {
        pending_ = follow_up;
    }
    return std::move(decoded.event);
}

}  // namespace velquor::term::curses

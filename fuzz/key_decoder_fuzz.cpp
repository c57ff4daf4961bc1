// Console input as the key reader takes it from curses: each five bytes are one input (a flag
// byte: bit 0 a key code, bit 1 nothing arrived; then the value, little-endian). An ESC takes the
// next input as its follow-up, which goes to the next decode unless it made an Alt+key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "fuzz_check.hpp"
#include "term/curses/key_decoder.hpp"
#include "term/key_event.hpp"

namespace {

using namespace velquor::term;
using namespace velquor::term::curses;

constexpr std::size_t kInputSize = 5;

// One read: nothing when the input ran out or the read timed out.
std::optional<CursesInput> read_input(const std::uint8_t* data, std::size_t size,
                                      std::size_t& offset) {
    if (size - offset < kInputSize) {
        offset = size;
        return std::nullopt;
    }
    const std::uint8_t* at = data + offset;
    offset += kInputSize;
    if ((at[0] & 2) != 0) {
        return std::nullopt;
    }
    const std::uint32_t value = static_cast<std::uint32_t>(at[1]) |
                                (static_cast<std::uint32_t>(at[2]) << 8) |
                                (static_cast<std::uint32_t>(at[3]) << 16) |
                                (static_cast<std::uint32_t>(at[4]) << 24);
    return CursesInput{(at[0] & 1) != 0, value};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velquor::fuzz::check;
    std::size_t offset = 0;
    std::optional<CursesInput> pending;
    while (offset < size || pending) {
        std::optional<CursesInput> first = std::exchange(pending, std::nullopt);
        if (!first) {
            first = read_input(data, size, offset);
        }
        if (!first) {
            continue;
        }
        std::optional<CursesInput> follow_up;
        if (*first == char_input(27)) {
            follow_up = read_input(data, size, offset);
        }
        const DecodedInput decoded = decode_curses_input(*first, follow_up);
        check(!decoded.used_follow_up || follow_up.has_value(), "only a follow-up is used");
        if (follow_up && !decoded.used_follow_up) {
            pending = follow_up;
        }
        const KeyEvent* key =
            decoded.event ? std::get_if<KeyEvent>(&*decoded.event) : nullptr;
        check(!decoded.used_follow_up ||
                  (key != nullptr && has_modifier(key->modifiers, KeyModifiers::Alt)),
              "a used follow-up makes Alt+key");
        if (key != nullptr) {
            (void)describe_key(*key);
        }
    }
    return 0;
}

/*
 * Checks the decoder without a terminal, by feeding it hand-made inputs and comparing the whole
 * result. Most tests are tables of `DecodeCase` rows passed to `check`, which compares both the
 * event and whether the follow-up was used. The small builders at the top make the expected events
 * and the key-code inputs, so a row reads as input against outcome. A new key usually needs just
 * one more row.
 */
#include "term/curses/key_decoder.hpp"

#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "term/curses/curses_api.hpp"

namespace velquor::term::curses {
namespace {

using enum KeyModifiers;

// Returns an optional so that it fits the `expected` field directly, next to `std::nullopt` for
// inputs that decode to nothing.
std::optional<Event> key(Key k, KeyModifiers modifiers = None) {
    return Event{KeyEvent{KeyCode{k, 0}, modifiers, KeyEventKind::Press}};
}

std::optional<Event> ch(char32_t c, KeyModifiers modifiers = None) {
    return Event{KeyEvent{KeyCode::character(c), modifiers, KeyEventKind::Press}};
}

// Gives failure messages readable text. An event has two alternatives, so once a resize is ruled
// out the `std::get` finds a key.
std::string describe(const std::optional<Event>& event) {
    if (!event) {
        return "nothing";
    }
    if (std::holds_alternative<ResizeEvent>(*event)) {
        return "resize";
    }
    return describe_key(std::get<KeyEvent>(*event));
}

// The `KEY_*` macros are plain ints, while the decoder's input holds an unsigned value.
CursesInput code(int value) {
    return key_code_input(static_cast<std::uint32_t>(value));
}

struct DecodeCase {
    const char* name;
    CursesInput first;
    std::optional<CursesInput> follow_up;
    std::optional<Event> expected;
    bool used_follow_up;
};

// Both checks are EXPECT, so a wrong event does not hide a wrong `used_follow_up`, and the
// remaining rows still run. The row's name tells which one failed.
void check(const DecodeCase& c) {
    const DecodedInput decoded = decode_curses_input(c.first, c.follow_up);
    EXPECT_EQ(decoded.event, c.expected)
        << c.name << ": got " << describe(decoded.event) << ", expected " << describe(c.expected);
    EXPECT_EQ(decoded.used_follow_up, c.used_follow_up) << c.name;
}

// Covers keys that arrive as key codes as well as those that arrive as control characters. F12 and
// F13 pin the upper edge of the function-key range, and the mouse code stands for a key code the
// decoder does not know.
TEST(CursesKeyDecoder, NamedKeys) {
    const DecodeCase cases[] = {
        {"up", code(KEY_UP), {}, key(Key::Up), false},
        {"down", code(KEY_DOWN), {}, key(Key::Down), false},
        {"left", code(KEY_LEFT), {}, key(Key::Left), false},
        {"right", code(KEY_RIGHT), {}, key(Key::Right), false},
        {"shifted up", code(KEY_SR), {}, key(Key::Up, Shift), false},
        {"shifted left", code(KEY_SLEFT), {}, key(Key::Left, Shift), false},
        {"enter as CR", char_input('\r'), {}, key(Key::Enter), false},
        {"enter as LF", char_input('\n'), {}, key(Key::Enter), false},
        {"keypad enter", code(KEY_ENTER), {}, key(Key::Enter), false},
        {"tab", char_input('\t'), {}, key(Key::Tab), false},
        {"back tab is Shift+Tab", code(KEY_BTAB), {}, key(Key::Tab, Shift), false},
        {"backspace key code", code(KEY_BACKSPACE), {}, key(Key::Backspace), false},
        {"backspace as DEL", char_input(127), {}, key(Key::Backspace), false},
        {"backspace as BS", char_input(8), {}, key(Key::Backspace), false},
        {"delete", code(KEY_DC), {}, key(Key::Delete), false},
        {"home", code(KEY_HOME), {}, key(Key::Home), false},
        {"page down", code(KEY_NPAGE), {}, key(Key::PageDown), false},
        {"F1", code(KEY_F(1)), {}, key(Key::F1), false},
        {"F12", code(KEY_F(12)), {}, key(Key::F12), false},
        {"F13 is no key of ours", code(KEY_F(13)), {}, std::nullopt, false},
        {"mouse is no key", code(KEY_MOUSE), {}, std::nullopt, false},
        {"resize", code(KEY_RESIZE), {}, Event{ResizeEvent{}}, false},
    };
    for (const DecodeCase& c : cases) {
        check(c);
    }
}

TEST(CursesKeyDecoder, CharactersAndControlLetters) {
    // The control rows take both ends of the letter range, 1 and 26, and the values just outside
    // it, 0 and 28, which follow rules of their own. '@' and 'É' show that Shift is derived from
    // the ASCII range A to Z alone.
    const DecodeCase cases[] = {
        {"lower-case letter", char_input('a'), {}, ch(U'a'), false},
        {"upper-case letter carries Shift", char_input('C'), {}, ch(U'C', Shift), false},
        {"Q carries Shift", char_input('Q'), {}, ch(U'Q', Shift), false},
        {"@ carries no Shift", char_input('@'), {}, ch(U'@'), false},
        {"digit", char_input('1'), {}, ch(U'1'), false},
        {"space", char_input(' '), {}, ch(U' '), false},
        {"non-ASCII letter, no Shift even in upper case", char_input(U'É'), {}, ch(U'É'), false},
        {"euro sign", char_input(U'€'), {}, ch(U'€'), false},
        {"Ctrl+A", char_input(1), {}, ch(U'a', Ctrl), false},
        {"Ctrl+C (raw mode: no signal)", char_input(3), {}, ch(U'c', Ctrl), false},
        {"Ctrl+Z", char_input(26), {}, ch(U'z', Ctrl), false},
        {"Ctrl+Space", char_input(0), {}, ch(U' ', Ctrl), false},
        {"Ctrl+backslash", char_input(28), {}, ch(U'4', Ctrl), false},
        {"C1 control is no key", char_input(0x9B), {}, std::nullopt, false},
    };
    for (const DecodeCase& c : cases) {
        check(c);
    }
}

TEST(CursesKeyDecoder, EscapeAloneOrAsAltPrefix) {
    // `used_follow_up` matters most here: true means the second input is consumed, false means the
    // caller must decode it next. The last row shows that a follow-up is ignored unless the first
    // input is ESC.
    const DecodeCase cases[] = {
        {"Esc alone", char_input(27), {}, key(Key::Esc), false},
        {"Esc then a letter is Alt+letter", char_input(27), char_input('x'), ch(U'x', Alt), true},
        {"Alt with an upper-case letter", char_input(27), char_input('X'), ch(U'X', Alt | Shift),
         true},
        {"Alt+1", char_input(27), char_input('1'), ch(U'1', Alt), true},
        {"Alt with an arrow", char_input(27), code(KEY_UP), key(Key::Up, Alt), true},
        {"Alt with a control letter", char_input(27), char_input(1), ch(U'a', Ctrl | Alt), true},
        {"Esc then Esc: the second stays for later", char_input(27), char_input(27), key(Key::Esc),
         false},
        {"Esc then a resize: the resize stays for later", char_input(27), code(KEY_RESIZE),
         key(Key::Esc), false},
        {"a follow-up after a plain key is not used", char_input('a'), char_input('b'), ch(U'a'),
         false},
    };
    for (const DecodeCase& c : cases) {
        check(c);
    }
}

TEST(CursesKeyDecoder, EveryEventIsAPress) {
    // The four inputs take different paths: a printable character, a lone ESC, the key-code table
    // and the control-letter range.
    for (const CursesInput input : {char_input('a'), char_input(27), code(KEY_UP), char_input(3)}) {
        const DecodedInput decoded = decode_curses_input(input, std::nullopt);
        // Must be an ASSERT, because the next line dereferences the event.
        ASSERT_TRUE(decoded.event.has_value());
        EXPECT_EQ(std::get<KeyEvent>(*decoded.event).kind, KeyEventKind::Press);
    }
}

}  // namespace
}  // namespace velquor::term::curses

/*
 * Checks the cut on plain, multi-byte and malformed text, using a table of inputs, limits and
 * expected results.
 */
#include "dxtrade/wire/leading_chars.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

struct CutCase {
    std::string text;
    std::size_t max_chars;
    std::string expected;
};

TEST(LeadingChars, CountsCharactersNotBytesAndNeverSplitsOne) {
    // These stay separate strings because a hex escape takes in every hex digit after it: "\x80"
    // written directly before "abc" would be read as one escape.
    const std::string e_acute = "\xC3\xA9";        // two bytes
    const std::string euro = "\xE2\x82\xAC";       // three bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // four bytes
    const std::string continuation = "\x80";       // a stray continuation byte
    // In the mixed case the characters take 1, 2, 3 and 4 bytes, so z, the fifth, begins at index
    // 10 and the cut falls there.
    const CutCase cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"", 3, ""},
        {"a" + e_acute + euro + smile + "z", 4, "a" + e_acute + euro + smile},
        {euro + euro, 1, euro},
        {smile + smile + smile, 2, smile + smile},
        // Stray continuation bytes stay with the character before them.
        {"a" + continuation + continuation + "bc", 2, "a" + continuation + continuation + "b"},
        {continuation + "abc", 1, continuation + "a"},
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(leading_chars(c.text, c.max_chars), c.expected) << c.text << " / " << c.max_chars;
    }
}

}  // namespace
}  // namespace velquor::dxtrade

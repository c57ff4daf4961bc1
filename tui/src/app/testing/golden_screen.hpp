#pragma once

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "term/buffer.hpp"
#include "term/cell.hpp"
#include "term/color.hpp"
#include "term/style.hpp"

namespace velquor::app::testing_support {

/// A whole screen as golden text: its rows (without trailing blanks, which the looks still
/// cover), the look of every cell as one letter per cell, and the legend of those letters.
/// The default look is "."; the others get a, b, c … in the order they first appear, reading
/// row by row.
struct GoldenScreen {
    std::vector<std::string> text;
    std::vector<std::string> looks;
    std::vector<std::string> legend;  // "a fg=Black bg=Cyan mods=Bold"

    bool operator==(const GoldenScreen&) const = default;
};

/// The lines of a raw string literal, without the line break that follows its opening quote.
inline std::vector<std::string> golden_lines(std::string_view block) {
    if (block.starts_with('\n')) {
        block.remove_prefix(1);
    }
    std::vector<std::string> lines;
    std::istringstream in{std::string(block)};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline GoldenScreen golden_screen(std::string_view text, std::string_view looks,
                                  std::string_view legend) {
    return {golden_lines(text), golden_lines(looks), golden_lines(legend)};
}

inline std::string look_name(const term::Cell& cell) {
    return "fg=" + std::string(term::color_name(cell.fg)) +
           " bg=" + std::string(term::color_name(cell.bg)) +
           " mods=" + term::modifier_names(cell.modifiers);
}

inline GoldenScreen golden_of(const term::Buffer& buffer) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    GoldenScreen golden;
    golden.text = buffer.lines();
    for (std::string& row : golden.text) {
        row.erase(row.find_last_not_of(' ') + 1);
    }
    std::map<std::string, char> letters{{look_name(term::Cell{}), '.'}};
    const term::Rect area = buffer.area();
    for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
        std::string row;
        for (std::uint16_t x = area.x; x < area.right(); ++x) {
            const std::string name = look_name(*buffer.cell(x, y));
            auto found = letters.find(name);
            if (found == letters.end()) {
                const std::size_t next = letters.size() - 1;
                const char letter = next < kLetters.size() ? kLetters[next] : '?';
                found = letters.emplace(name, letter).first;
                golden.legend.push_back(std::string(1, letter) + " " + name);
            }
            row += found->second;
        }
        golden.looks.push_back(row);
    }
    return golden;
}

/// The golden as C++ raw string literals, to paste into a test when a screen changes on
/// purpose.
inline std::string golden_source(const GoldenScreen& golden) {
    const auto block = [](const std::vector<std::string>& lines) {
        std::string out = "R\"(\n";
        for (const auto& line : lines) {
            out += line + "\n";
        }
        return out + ")\"";
    };
    return block(golden.text) + ",\n" + block(golden.looks) + ",\n" + block(golden.legend);
}

/// Success when `buffer` shows exactly `expected`; otherwise the first rows that differ, in
/// text or in looks, then the whole screen as a golden to compare by eye.
inline ::testing::AssertionResult matches_golden(const term::Buffer& buffer,
                                                 const GoldenScreen& expected) {
    const GoldenScreen actual = golden_of(buffer);
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    const auto compare = [&failure](std::string_view what, const std::vector<std::string>& got,
                                    const std::vector<std::string>& want) {
        int reported = 0;
        for (std::size_t i = 0; i < std::max(got.size(), want.size()) && reported < 8; ++i) {
            const std::string g = i < got.size() ? got[i] : "(none)";
            const std::string w = i < want.size() ? want[i] : "(none)";
            if (g != w) {
                failure << what << " row " << i << "\n  expected: " << w << "\n  actual:   " << g
                        << "\n";
                ++reported;
            }
        }
    };
    compare("text", actual.text, expected.text);
    compare("looks", actual.looks, expected.looks);
    compare("legend", actual.legend, expected.legend);
    return failure << "actual screen:\n" << golden_source(actual);
}

}  // namespace velquor::app::testing_support

#pragma once

#include <gtest/gtest.h>

#include "term/buffer.hpp"
#include "term/buffer_compare.hpp"

namespace velquor::term {

/// For tests (header-only, needs GoogleTest): success when the buffers are equal, otherwise a
/// failure listing each differing cell with its coordinates. Use as
/// `EXPECT_TRUE(buffers_equal(actual, expected))`.
inline ::testing::AssertionResult buffers_equal(const Buffer& actual, const Buffer& expected) {
    const std::string differences = describe_differences(actual, expected);
    if (differences.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "buffers differ\n" << differences;
}

/// Success when the cell at `x`,`y` shows `symbol` in exactly the look `style` (both colours
/// and the attributes); otherwise a failure naming the coordinates and what was there.
inline ::testing::AssertionResult cell_is(const Buffer& buffer, std::uint16_t x, std::uint16_t y,
                                          std::string_view symbol, const Style& style) {
    const Cell* cell = buffer.cell(x, y);
    if (cell == nullptr) {
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the buffer";
    }
    Cell want;
    want.symbol = std::string(symbol);
    want.set_style(style);
    if (*cell == want) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << x << ", " << y << "): expected "
                                         << describe_cell(want) << ", got " << describe_cell(*cell);
}

}  // namespace velquor::term

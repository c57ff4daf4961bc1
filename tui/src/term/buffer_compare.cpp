/*
 * Turns two buffers into a readable mismatch report. Equality is settled first, so an empty string
 * means equal buffers; otherwise the report gives the areas if they differ, then the differing
 * cells, then both full screens. Cells outside the overlap of the areas show up only in the
 * closing row dumps.
 */
#include "term/buffer_compare.hpp"

#include <cstddef>

#include <fmt/format.h>

namespace velquor::term {

namespace {

// Caps the cell lines only; differences beyond it are still counted for the closing total.
constexpr std::size_t max_reported_cells = 50;

std::string describe_rect(const Rect& r) {
    return fmt::format("x={} y={} width={} height={}", r.x, r.y, r.width, r.height);
}

void append_rows(std::string& out, const char* title, const Buffer& buffer) {
    out += fmt::format("{}:\n", title);
    for (const std::string& row : buffer.lines()) {
        out += fmt::format("  \"{}\"\n", row);
    }
}

}  // namespace

std::string describe_cell(const Cell& cell) {
    return fmt::format("\"{}\" fg={} bg={} mods={}", cell.symbol, color_name(cell.fg),
                       color_name(cell.bg), modifier_names(cell.modifiers));
}

std::string describe_differences(const Buffer& actual, const Buffer& expected) {
    if (actual == expected) {
        return {};
    }
    std::string out;
    if (actual.area() != expected.area()) {
        out += fmt::format("areas differ: actual {}, expected {}\n", describe_rect(actual.area()),
                           describe_rect(expected.area()));
    }
    // Only coordinates inside both areas are visited, which is why the results of cell() can be
    // dereferenced below without a null check.
    const Rect common = actual.area().intersection(expected.area());
    std::size_t reported = 0;
    std::size_t differing = 0;
    for (std::uint16_t y = common.top(); y < common.bottom(); ++y) {
        for (std::uint16_t x = common.left(); x < common.right(); ++x) {
            const Cell& got = *actual.cell(x, y);
            const Cell& want = *expected.cell(x, y);
            if (got == want) {
                continue;
            }
            ++differing;
            if (reported < max_reported_cells) {
                out += fmt::format("({}, {}): expected {}, got {}\n", x, y, describe_cell(want),
                                   describe_cell(got));
                ++reported;
            }
        }
    }
    // With 60 differing cells, 50 are listed and this line accounts for the other 10.
    if (differing > reported) {
        out += fmt::format("… and {} more differing cells\n", differing - reported);
    }
    append_rows(out, "actual", actual);
    append_rows(out, "expected", expected);
    return out;
}

}  // namespace velquor::term

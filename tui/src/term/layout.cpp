/*
 * Divides a length among constraints and turns the resulting sizes into rectangles.
 * `solve_constraints` first gives each segment what it asks for, then either hands the surplus to
 * the Min segments or takes the excess back, so the sizes never add up to more than the total.
 * `split` takes the gaps off beforehand and lays the sizes out one after another. The sums use 32
 * bits because requests of 16 bits each can add up to more than 16 bits hold.
 */
#include "term/layout.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>

namespace velquor::term {

namespace {

using Kind = Constraint::Kind;

// Rounds each share down, then returns the lost cells by largest remainder. For 33, 33 and 34
// percent of 10 cells, the shares are 3 each with remainders 30, 30 and 40; the group is due 10,
// so the one lost cell goes to the third.
void size_percentages(std::span<const Constraint> constraints, std::uint32_t total,
                      std::vector<std::uint32_t>& sizes) {
    std::uint32_t percent_sum = 0;
    std::uint32_t floor_sum = 0;
    std::vector<std::pair<std::uint32_t, std::size_t>> remainders;  // (remainder, index)
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        if (constraints[i].kind != Kind::Percentage) {
            continue;
        }
        const std::uint32_t percent = std::min<std::uint32_t>(constraints[i].value, 100);
        percent_sum += percent;
        sizes[i] = total * percent / 100;
        floor_sum += sizes[i];
        remainders.emplace_back(total * percent % 100, i);
    }
    const std::uint32_t group = total * std::min<std::uint32_t>(percent_sum, 100) / 100;
    // Percentages adding up to more than 100 can already exceed the capped group; `give_way` trims
    // them later if needed.
    if (group <= floor_sum) {
        return;
    }
    // Largest remainder first; the stable sort keeps earlier segments first among equals.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::uint32_t lost = group - floor_sum;
    for (const auto& [remainder, index] : remainders) {
        // The remainders are in descending order, so after the first zero no segment has lost
        // anything.
        if (lost == 0 || remainder == 0) {
            break;
        }
        ++sizes[index];
        --lost;
    }
}

void share_leftover(std::span<const Constraint> constraints, std::uint32_t leftover,
                    std::vector<std::uint32_t>& sizes) {
    const auto mins = static_cast<std::uint32_t>(
        std::count_if(constraints.begin(), constraints.end(),
                      [](const Constraint& c) { return c.kind == Kind::Min; }));
    // Also keeps the divisions below from dividing by zero.
    if (mins == 0) {
        return;
    }
    // With 8 cells left and three Min segments, each gets 2 and the first two get one more: 3, 3,
    // 2.
    std::uint32_t odd = leftover % mins;
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        if (constraints[i].kind != Kind::Min) {
            continue;
        }
        sizes[i] += leftover / mins;
        if (odd > 0) {
            ++sizes[i];
            --odd;
        }
    }
}

void give_way(std::span<const Constraint> constraints, std::uint32_t excess,
              std::vector<std::uint32_t>& sizes) {
    for (const Kind kind : {Kind::Min, Kind::Percentage, Kind::Length}) {
        // The index is unsigned, so it is tested before the decrement and runs from the last
        // segment down to 0.
        for (std::size_t i = constraints.size(); i-- > 0 && excess > 0;) {
            if (constraints[i].kind != kind) {
                continue;
            }
            const std::uint32_t taken = std::min(sizes[i], excess);
            sizes[i] -= taken;
            excess -= taken;
        }
    }
}

}  // namespace

std::vector<std::uint16_t> solve_constraints(std::span<const Constraint> constraints,
                                             std::uint16_t total) {
    std::vector<std::uint32_t> sizes(constraints.size(), 0);
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        if (constraints[i].kind != Kind::Percentage) {
            sizes[i] = constraints[i].value;
        }
    }
    // Percentages are taken of the full `total`, not of what Length and Min leave. Length 3, Min 5
    // and 50 percent of 10 ask for 3 + 5 + 5 = 13, and `give_way` then cuts Min to 2.
    size_percentages(constraints, total, sizes);
    const std::uint32_t requested = std::accumulate(sizes.begin(), sizes.end(), std::uint32_t{0});
    if (requested < total) {
        share_leftover(constraints, total - requested, sizes);
    } else if (requested > total) {
        give_way(constraints, requested - total, sizes);
    }
    // The sum is now at most `total`, so each size fits 16 bits.
    return {sizes.begin(), sizes.end()};
}

Layout Layout::vertical(std::vector<Constraint> constraints) {
    return Layout{Direction::Vertical, std::move(constraints), 0};
}

Layout Layout::horizontal(std::vector<Constraint> constraints) {
    return Layout{Direction::Horizontal, std::move(constraints), 0};
}

std::vector<Rect> Layout::split(const Rect& area) const {
    const bool vertical = direction == Direction::Vertical;
    const std::uint32_t start = vertical ? area.top() : area.left();
    const std::uint32_t end = vertical ? area.bottom() : area.right();
    const std::uint32_t gaps =
        constraints.empty() ? 0 : static_cast<std::uint32_t>(constraints.size() - 1) * spacing;
    // Compared before subtracting, since the unsigned difference would wrap when the gaps outgrow
    // the area.
    const std::uint32_t space = end - start > gaps ? end - start - gaps : 0;
    const std::vector<std::uint16_t> sizes =
        solve_constraints(constraints, static_cast<std::uint16_t>(space));

    std::vector<Rect> rects;
    rects.reserve(sizes.size());
    std::uint32_t position = start;
    for (const std::uint16_t size : sizes) {
        // Gaps still advance the position after empty segments, so it can pass `end`; clamping
        // keeps the rectangle inside and `end - from` from wrapping.
        const auto from = static_cast<std::uint16_t>(std::min(position, end));
        const auto length = static_cast<std::uint16_t>(std::min<std::uint32_t>(size, end - from));
        rects.push_back(vertical ? Rect{area.x, from, area.width, length}
                                 : Rect{from, area.y, length, area.height});
        position += static_cast<std::uint32_t>(size) + spacing;
    }
    return rects;
}

}  // namespace velquor::term

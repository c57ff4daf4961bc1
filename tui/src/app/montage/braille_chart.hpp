#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "market/price_history.hpp"

namespace velquor::app {

/// A price line drawn with braille characters: each cell holds 2 × 4 dots, so `width` cells
/// give 2 × `width` dot columns and `height` rows give 4 × `height` dot rows. Time runs left
/// to right from the first point to the last (a single point sits at the right edge); `high`
/// is the top dot row and `low` the bottom one (a flat line runs through the middle).
/// Consecutive points are joined, so the line has no gaps. Cells without a dot are spaces.
/// Returns `height` rows of `width` cells each, top row first.
std::vector<std::string> braille_chart(std::span<const PricePoint> points, double low, double high,
                                       std::uint16_t width, std::uint16_t height);

}  // namespace velquor::app

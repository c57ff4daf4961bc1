#pragma once

#include <optional>
#include <string>

namespace velquor::app {

/// A book or print size in at most 6 cells: whole sizes as integers (1200), fractional ones
/// with one decimal (0.5), a million and more as millions with two decimals (1.25M); "--"
/// when absent.
std::string size_text(const std::optional<double>& size);

}  // namespace velquor::app

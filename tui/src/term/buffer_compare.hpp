#pragma once

#include <string>

#include "term/buffer.hpp"

namespace velquor::term {

/// Empty when the buffers are equal. Otherwise a report for a test failure: the areas when
/// they differ, one line per differing cell with its coordinates, symbols and looks (at most
/// 50 cells), then the rows of both buffers.
std::string describe_differences(const Buffer& actual, const Buffer& expected);

/// A cell's symbol and look, e.g. `"a" fg=Red bg=Default mods=Bold`.
std::string describe_cell(const Cell& cell);

}  // namespace velquor::term

#pragma once

#include <cstdint>
#include <string>

namespace velquor::app {

/// A bar of block characters for `share` (0 to 1) of `cells` cells, in eighths of a cell:
/// full cells "█", then one of "▏▎▍▌▋▊▉" for the rest. Any share above 0 shows at least "▏";
/// 0 or less (and NaN) shows nothing; shares above 1 fill every cell. No padding.
std::string size_bar(double share, std::uint16_t cells);

}  // namespace velquor::app

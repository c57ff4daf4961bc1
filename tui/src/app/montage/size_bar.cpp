/*
 * Turns a share into block characters by counting eighths of a cell.
 */
#include "app/montage/size_bar.hpp"

#include <algorithm>
#include <cmath>

namespace velquor::app {
namespace {

constexpr const char* kFull = "█";
constexpr const char* kEighths[] = {"▏", "▎", "▍", "▌", "▋", "▊", "▉"};

}  // namespace

std::string size_bar(double share, std::uint16_t cells) {
    // The negated comparison also catches NaN, which `share <= 0` would let through.
    if (!(share > 0) || cells == 0) {
        return {};
    }
    const long most = 8L * cells;
    const long eighths =
        std::clamp(std::lround(std::min(share, 1.0) * static_cast<double>(most)), 1L, most);
    std::string bar;
    for (long i = 0; i < eighths / 8; ++i) {
        bar += kFull;
    }
    // `rest` is 1 to 7 here, hence the index shifted by one.
    if (const long rest = eighths % 8; rest > 0) {
        bar += kEighths[rest - 1];
    }
    return bar;
}

}  // namespace velquor::app

#include "app/montage/braille_chart.hpp"

#include <algorithm>
#include <cmath>

#include "term/utf8.hpp"

namespace velquor::app {
namespace {

// The dot bits of a braille cell by dot row (0-3) and dot column (0-1), Unicode's numbering.
constexpr std::uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
constexpr char32_t kBrailleBlank = 0x2800;

// The dot row of `price`: `high` on row 0, `low` on the last.
int dot_row(double price, double low, double high, int rows) {
    if (!(high > low)) {
        return rows / 2;
    }
    const double share = (high - price) / (high - low);
    return std::clamp(static_cast<int>(std::lround(share * (rows - 1))), 0, rows - 1);
}

// The dot column of `time`: the first point's on the left edge, the last one's on the right.
int dot_column(std::int64_t time, std::int64_t first, std::int64_t last, int columns) {
    if (last <= first) {
        return columns - 1;
    }
    const double share = static_cast<double>(time - first) / static_cast<double>(last - first);
    return std::clamp(static_cast<int>(std::lround(share * (columns - 1))), 0, columns - 1);
}

// Per dot column, the dot rows the line passes: a column's own points, and the step from the
// previous column's last point, so the line stays joined. One pass over the points, however
// many fall into one column.
struct ColumnSpan {
    int top = -1;
    int bottom = -1;

    void cover(int row) {
        top = top < 0 ? row : std::min(top, row);
        bottom = std::max(bottom, row);
    }
};

// The columns after `from_column` up to `to_column` take the straight line between the two
// points; each also covers the step from its left neighbour's row, so steep moves stay joined.
void join(std::vector<ColumnSpan>& spans, int from_column, int from_row, int to_column,
          int to_row) {
    int last_row = from_row;
    for (int column = from_column + 1; column <= to_column; ++column) {
        const double share = static_cast<double>(column - from_column) / (to_column - from_column);
        const int row = static_cast<int>(std::lround(from_row + share * (to_row - from_row)));
        ColumnSpan& span = spans[static_cast<std::size_t>(column)];
        span.cover(row);
        if (row != last_row) {
            span.cover(last_row + (row > last_row ? 1 : -1));
        }
        last_row = row;
    }
}

}  // namespace

std::vector<std::string> braille_chart(std::span<const PricePoint> points, double low, double high,
                                       std::uint16_t width, std::uint16_t height) {
    const int columns = 2 * width;
    const int rows = 4 * height;
    std::vector<ColumnSpan> spans(static_cast<std::size_t>(columns));
    if (!points.empty() && columns > 0 && rows > 0) {
        const std::int64_t first = points.front().time_ms;
        const std::int64_t last = points.back().time_ms;
        int previous_column = -1;
        int previous_row = -1;
        for (const PricePoint& point : points) {
            const int column = dot_column(point.time_ms, first, last, columns);
            const int row = dot_row(point.price, low, high, rows);
            spans[static_cast<std::size_t>(column)].cover(row);
            if (previous_column >= 0) {
                join(spans, previous_column, previous_row, column, row);
            }
            previous_column = column;
            previous_row = row;
        }
    }
    std::vector<std::string> out;
    out.reserve(height);
    for (int cell_row = 0; cell_row < height; ++cell_row) {
        std::string line;
        for (int cell = 0; cell < width; ++cell) {
            std::uint8_t bits = 0;
            for (int half = 0; half < 2; ++half) {
                const ColumnSpan& span = spans[static_cast<std::size_t>(2 * cell + half)];
                for (int dot = 0; dot < 4; ++dot) {
                    const int row = 4 * cell_row + dot;
                    if (span.top >= 0 && row >= span.top && row <= span.bottom) {
                        bits |= kDotBit[dot][half];
                    }
                }
            }
            line += bits == 0 ? std::string(" ") : term::encode_utf8(kBrailleBlank + bits);
        }
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace velquor::app

/*
 * Builds the symbol box's lines from its state and draws them in a frame: the input, one status
 * line, then a row per match. `symbol_box_lines` takes the inner width, so every match row is laid
 * out in columns for the space inside the frame. Widths are counted in code points.
 */
#include "app/symbol_box/symbol_box_view.hpp"

#include <algorithm>
#include <string>

#include "app/popup_parts.hpp"
#include "app/symbol_box/symbol_search.hpp"
#include "app/text_input.hpp"
#include "app/theme.hpp"

namespace velquor::app {
namespace {

using term::Line;
using term::Span;

constexpr std::size_t kNameCells = 8;
constexpr std::size_t kExchangeCells = 10;

std::string fitted(const std::string& text, std::size_t cells) {
    // Cutting comes first, so the padding count below cannot go under zero.
    std::string out = code_point_slice(text, 0, cells);
    out.append(cells - code_point_count(out), ' ');
    return out;
}

// The first that applies wins: a message, a running search, an empty answer, then the key help.
Line message_line(const SymbolBox& box) {
    if (!box.message.empty()) {
        return Line("  " + box.message, theme::white_bold);
    }
    if (box.searching()) {
        return Line("  searching…", theme::gray);
    }
    // `answered` tells a search that found nothing from one that has not run.
    if (box.answered && box.matches.empty()) {
        return Line("  no matches", theme::gray);
    }
    return Line("  ↑↓:pick   Enter:choose   Esc:back", theme::gray);
}

// Name, description and exchange in columns; the description takes what the others leave.
Line match_line(const SymbolMatch& match, bool picked, std::size_t width) {
    const std::string name_text = match.name.value_or(match.id.value_or(""));
    // A long name widens its column instead of being cut; the description pays for it.
    const std::string name = fitted(name_text, std::max(kNameCells, code_point_count(name_text)));
    const std::string exchange = fitted(match.exchange.value_or(""), kExchangeCells);
    // Indent, name, two gaps and exchange: an 8-cell name takes 22, so a width of 58 leaves 36 for
    // the description.
    const std::size_t taken = 2 + code_point_count(name) + 1 + 1 + kExchangeCells;
    const std::string description =
        fitted(match.description.value_or(""), width > taken ? width - taken : 0);
    if (picked) {
        // One span in one style highlights the whole row, padding included.
        return Line(code_point_slice("  " + name + " " + description + " " + exchange, 0, width),
                    theme::selected_row);
    }
    return Line(std::vector<Span>{Span("  "), Span(name, theme::white_bold), Span(" "),
                                  Span(description, theme::gray), Span(" "),
                                  Span(exchange, theme::dark_gray)});
}

}  // namespace

std::vector<Line> symbol_box_lines(const App& app, std::size_t width) {
    const SymbolBox& box = app.symbol_box;
    std::vector<Span> input{Span("  ")};
    add_value(input, box.text, true, 0);
    std::vector<Line> lines{Line(std::move(input)), message_line(box)};
    for (std::size_t i = 0; i < box.matches.size(); ++i) {
        lines.push_back(match_line(box.matches[i], i == box.picked, width));
    }
    return lines;
}

void draw_symbol_box(const App& app, term::Frame& frame) {
    // An 80-cell screen gives 60, a 40-cell one 36, and one under 4 gives 0 instead of a negative
    // width.
    const int width = std::max(0, std::min(60, static_cast<int>(frame.area().width) - 4));
    const auto inner = static_cast<std::size_t>(std::max(0, width - 2));
    draw_framed(symbol_box_lines(app, inner), " Symbol ", static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(4 + kShownMatches), frame);
}

}  // namespace velquor::app

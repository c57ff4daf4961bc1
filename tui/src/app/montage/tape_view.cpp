/*
 * Draws the time-and-sales panel: frame, heading, then one line per print of the active symbol's
 * tape. The heading and the prints pass through the same `tape_line`, which keeps the columns
 * aligned. Colours come from the side stored with each print, so drawing never consults the
 * current quote.
 */
#include "app/montage/tape_view.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/montage/print_time.hpp"
#include "app/montage/size_text.hpp"
#include "app/number_format.hpp"
#include "app/theme.hpp"
#include "term/block.hpp"

namespace velquor::app {
namespace {

using term::Color;
using term::Style;

// The widths 8, 9, 6 and 4 with three spaces make 30 cells. They are minimums: a longer text is
// not cut but pushes the later columns right.
std::string tape_line(std::string_view time, std::string_view price, std::string_view size,
                      std::string_view exchange) {
    return fmt::format("{:<8} {:>9} {:>6} {:<4}", time, price, size, exchange);
}

Style side_look(PrintSide side) {
    switch (side) {
        case PrintSide::AtOrAboveAsk:
            return Style{}.fg(Color::Green);
        case PrintSide::AtOrBelowBid:
            return Style{}.fg(Color::Red);
        case PrintSide::Between:
            return theme::white;
        case PrintSide::Unknown:
            break;
    }
    return theme::gray;
}

}  // namespace

void draw_tape(const App& app, const term::Rect& area, term::Frame& frame) {
    const term::Block block{.title = term::Line(" Time & Sales ", theme::title),
                            .border_style = theme::gray};
    frame.render(block, area);
    const term::Rect inner = block.inner(area);
    if (inner.empty()) {
        return;
    }
    term::Buffer& buffer = frame.buffer();
    buffer.set_string(inner.x, inner.y, tape_line("Time", "Price", "Size", "Exch"), theme::heading,
                      inner.width);
    // Stays null both without an active symbol and for a symbol with no tape; the message below
    // tells the two apart.
    const Tape* tape = nullptr;
    if (app.active_symbol) {
        if (const auto found = app.state.tapes.find(*app.active_symbol);
            found != app.state.tapes.end()) {
            tape = &found->second;
        }
    }
    if (tape == nullptr || tape->empty()) {
        if (inner.height > 1) {
            buffer.set_string(inner.x, static_cast<std::uint16_t>(inner.y + 1),
                              app.active_symbol ? "no prints yet" : "no active symbol",
                              theme::dark_gray, inner.width);
        }
        return;
    }
    // The smallest of three limits wins: configured rows (negative counts as 0), rows under the
    // heading, and prints held. `inner` is not empty here, so subtracting the heading row cannot
    // wrap. `config.montage` must be set by this point.
    const std::size_t rows = std::min(
        {static_cast<std::size_t>(std::max<std::int64_t>(app.config.montage->tape_rows, 0)),
         static_cast<std::size_t>(inner.height - 1u), tape->size()});
    for (std::size_t i = 0; i < rows; ++i) {
        // New prints are at the back of the tape: with 5 held, `i` = 0 reads index 4.
        const TapePrint& entry = (*tape)[tape->size() - 1 - i];
        const event::TimeAndSale& print = entry.print;
        const std::string line =
            tape_line(print_time_text(print.time),
                      print.price ? format_price(*print.price) : std::string("--"),
                      size_text(print.size), print.exchange_code.value_or(""));
        buffer.set_string(inner.x, static_cast<std::uint16_t>(inner.y + 1 + i), line,
                          side_look(entry.side), inner.width);
    }
}

}  // namespace velquor::app

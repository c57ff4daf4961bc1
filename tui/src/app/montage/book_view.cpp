/*
 * Draws the depth-of-book panel from the book stored for the active symbol. Each side's levels are
 * sorted through pointers, cut to the rows that fit and summed into running totals; the larger
 * final total then becomes the one scale for both sides' bars, so their lengths compare directly.
 * The sorted pointers refer into the app state, so they hold only while that state stays unchanged
 * during the draw.
 */
#include "app/montage/book_view.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/montage/size_bar.hpp"
#include "app/montage/size_text.hpp"
#include "app/number_format.hpp"
#include "app/theme.hpp"
#include "term/block.hpp"

namespace velquor::app {
namespace {

using term::Color;
using term::Rect;
using term::Style;

// These are padding widths: formatting widens shorter text to them but does not cut longer text.
// The heading, the level rows and the bar's start all derive from them, so they line up.
constexpr std::uint16_t kPriceCells = 8;
constexpr std::uint16_t kSizeCells = 6;
constexpr std::uint16_t kVenueCells = 4;
// A side shows the venue once the bar keeps at least this many cells beside it.
constexpr std::uint16_t kBarCellsWithVenue = 5;

// `best` covers the price, the gap and the size of a side's first row; the bar keeps its own look
// on every row.
struct SideLook {
    Style price;
    Style best;
    Style bar;
};

constexpr SideLook kBidLook{Style{}.fg(Color::Green), theme::badge(Color::Green),
                            Style{}.fg(Color::Green)};
constexpr SideLook kAskLook{Style{}.fg(Color::Red), theme::badge(Color::Red),
                            Style{}.fg(Color::Red)};

// The columns of one side, from its left edge: price, size, venue (when it fits), bar.
struct SideColumns {
    bool venue = false;
    std::uint16_t bar_x = 0;
    std::uint16_t bar_cells = 0;

    // Price and size with their gaps take 8 + 1 + 6 + 1 = 16 cells, so the venue appears from 16 +
    // 4 + 1 + 5 = 26 cells on. A side of 20 gets a bar of 4 cells at offset 16; a side of 28 gets
    // the venue and a bar of 7 at offset 21. A side narrower than the text leaves a bar of 0
    // cells.
    explicit SideColumns(std::uint16_t width) {
        const int plain = kPriceCells + 1 + kSizeCells + 1;
        venue = width >= plain + kVenueCells + 1 + kBarCellsWithVenue;
        bar_x = static_cast<std::uint16_t>(plain + (venue ? kVenueCells + 1 : 0));
        bar_cells = static_cast<std::uint16_t>(std::max(0, width - bar_x));
    }
};

// Best first: bids from the highest price, asks from the lowest; levels without a price last.
std::vector<const DepthLevel*> best_first(const std::vector<DepthLevel>& levels, bool bids) {
    std::vector<const DepthLevel*> sorted;
    sorted.reserve(levels.size());
    for (const DepthLevel& level : levels) {
        sorted.push_back(&level);
    }
    // The stable sort keeps levels of equal price in the order they arrived.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [bids](const DepthLevel* a, const DepthLevel* b) {
                         // Two levels without a price compare as equal, which the sort's strict
                         // ordering requires, and neither empty price is read.
                         if (!a->price || !b->price) {
                             return a->price.has_value() && !b->price.has_value();
                         }
                         return bids ? *a->price > *b->price : *a->price < *b->price;
                     });
    return sorted;
}

// The sizes summed from the best level down, over the levels shown.
std::vector<double> running_totals(const std::vector<const DepthLevel*>& levels,
                                   std::size_t shown) {
    std::vector<double> totals;
    double sum = 0;
    for (std::size_t i = 0; i < std::min(shown, levels.size()); ++i) {
        // A missing or negative size counts as 0, so the totals never fall and the last one is the
        // side's largest. Sizes 100, 300, 400 give 100, 400, 800.
        sum += std::max(0.0, levels[i]->size.value_or(0));
        totals.push_back(sum);
    }
    return totals;
}

std::string venue_of(const DepthLevel& level) {
    // The first maker with a non-empty exchange code names the level; without one the venue column
    // is padded to blanks.
    for (const MarketMaker& maker : level.market_makers) {
        if (maker.exchange_code && !maker.exchange_code->empty()) {
            return *maker.exchange_code;
        }
    }
    return {};
}

void draw_heading(term::Buffer& buffer, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                  const SideColumns& columns, std::string_view price_label) {
    // Uses the same widths and gaps as `draw_level`, so a change to one needs the other.
    std::string text = fmt::format("{:>{}} {:>{}}", price_label, kPriceCells, "Size", kSizeCells);
    if (columns.venue) {
        text += fmt::format(" {:<{}}", "MM", kVenueCells);
    }
    buffer.set_string(x, y, text, theme::heading, width);
}

void draw_level(term::Buffer& buffer, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                const SideColumns& columns, const DepthLevel& level, bool best, double share,
                const SideLook& look) {
    const std::string price = fmt::format(
        "{:>{}}", level.price ? format_price(*level.price) : std::string("--"), kPriceCells);
    const std::string size = fmt::format("{:>{}}", size_text(level.size), kSizeCells);
    const Style price_look = best ? look.best : look.price;
    const Style size_look = best ? look.best : theme::white;
    std::uint16_t at = buffer.set_string(x, y, price, price_look, width);
    // The gap carries the highlight too, so the best level reads as one unbroken 15-cell run.
    at = buffer.set_string(at, y, " ", best ? look.best : theme::plain,
                           static_cast<std::uint16_t>(x + width - at));
    at = buffer.set_string(at, y, size, size_look, static_cast<std::uint16_t>(x + width - at));
    if (columns.venue) {
        buffer.set_string(static_cast<std::uint16_t>(at + 1), y,
                          fmt::format("{:<{}}", venue_of(level), kVenueCells), theme::dark_gray,
                          kVenueCells);
    }
    // Placed from the side's left edge rather than after the text, so the bars of all rows start
    // in the same column.
    buffer.set_string(static_cast<std::uint16_t>(x + columns.bar_x), y,
                      size_bar(share, columns.bar_cells), look.bar, columns.bar_cells);
}

void draw_side(term::Buffer& buffer, const Rect& side, const std::vector<const DepthLevel*>& levels,
               const std::vector<double>& totals, double scale, std::string_view label,
               const SideLook& look) {
    const SideColumns columns(side.width);
    draw_heading(buffer, side.x, side.y, side.width, columns, label);
    // The totals set the number of rows; they are never longer than `levels`, so the index is
    // valid in both. A scale of 0, when no shown level has a size, would divide by zero and gives
    // empty bars instead.
    for (std::size_t i = 0; i < totals.size(); ++i) {
        const auto y = static_cast<std::uint16_t>(side.y + 1 + i);
        draw_level(buffer, side.x, y, side.width, columns, *levels[i], i == 0,
                   scale > 0 ? totals[i] / scale : 0.0, look);
    }
}

}  // namespace

void draw_book(const App& app, const Rect& area, term::Frame& frame) {
    const std::string title =
        app.active_symbol ? fmt::format(" Level 2 {} ", *app.active_symbol) : " Level 2 ";
    const term::Block block{.title = term::Line(title, theme::title), .border_style = theme::gray};
    frame.render(block, area);
    const Rect inner = block.inner(area);
    if (inner.empty()) {
        return;
    }
    term::Buffer& buffer = frame.buffer();
    // One column goes to the divider and the rest is halved, rounding down: 42 inner cells give
    // two sides of 20 and one spare column at the right.
    const auto side_width = static_cast<std::uint16_t>((inner.width - 1) / 2);
    const Rect bid_side{inner.x, inner.y, side_width, inner.height};
    const Rect ask_side{static_cast<std::uint16_t>(inner.x + side_width + 1), inner.y, side_width,
                        inner.height};
    for (std::uint16_t y = inner.y; y < inner.bottom(); ++y) {
        buffer.set_string(static_cast<std::uint16_t>(inner.x + side_width), y, "│",
                          theme::dark_gray, 1);
    }
    // Stays null without an active symbol or a stored book; both sides are then empty lists.
    const event::Depth* book = nullptr;
    if (app.active_symbol) {
        if (const auto found = app.state.books.find(*app.active_symbol);
            found != app.state.books.end()) {
            book = &found->second;
        }
    }
    // Requires `config.montage` to be set. A negative setting counts as 0, and the heading takes
    // one row; the early return above keeps the height at 1 or more, so the subtraction cannot
    // wrap.
    const std::size_t rows = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<std::int64_t>(app.config.montage->depth_levels, 0)),
        inner.height - 1u);
    const auto bids = book ? best_first(book->bids, true) : std::vector<const DepthLevel*>{};
    const auto asks = book ? best_first(book->asks, false) : std::vector<const DepthLevel*>{};
    const auto bid_totals = running_totals(bids, rows);
    const auto ask_totals = running_totals(asks, rows);
    const double scale = std::max(bid_totals.empty() ? 0.0 : bid_totals.back(),
                                  ask_totals.empty() ? 0.0 : ask_totals.back());
    draw_side(buffer, bid_side, bids, bid_totals, scale, "Bid", kBidLook);
    draw_side(buffer, ask_side, asks, ask_totals, scale, "Ask", kAskLook);
    // Tests the books rather than the rows shown, so a depth setting of 0 leaves a filled book's
    // panel blank without this message. The text needs a row below the heading.
    if (bids.empty() && asks.empty() && inner.height > 1) {
        buffer.set_string(inner.x, static_cast<std::uint16_t>(inner.y + 1),
                          app.active_symbol ? "no book yet" : "no active symbol", theme::dark_gray,
                          side_width);
    }
}

}  // namespace velquor::app

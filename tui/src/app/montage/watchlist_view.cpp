/*
 * Builds the watchlist table anew on each draw from the symbols in `app.watchlist` and the quotes
 * held in `app.state`. `draw_watchlist` asks once whether the stream is stale, has `watchlist_row`
 * turn each symbol into five cells, and renders them with the view's selection and offset. Colours
 * come from `direction_look`, whose input is the change measured by `app.montage.first_prices`.
 * The scroll offset found while rendering is kept in `app.montage` for the next frame.
 */
#include "app/montage/watchlist_view.hpp"

#include <cmath>

#include <fmt/format.h>

#include "app/number_format.hpp"
#include "app/stream_health.hpp"
#include "app/theme.hpp"
#include "term/block.hpp"
#include "term/table.hpp"
#include "term/table_state.hpp"

namespace velquor::app {
namespace {

using term::Color;
using term::Constraint;
using term::Line;
using term::Style;

// Moves below half a cent show as +0.00 and count as unchanged.
Style direction_look(const std::optional<double>& change) {
    // An absent change must be tested before it is dereferenced. It gives white too, because the
    // Last cell asks for a look even when there is no change to show.
    if (!change || std::fabs(*change) < 0.005) {
        return theme::white;
    }
    return Style{}.fg(*change > 0 ? Color::Green : Color::Red);
}

term::Row watchlist_row(const App& app, const std::string& symbol, bool stale) {
    const bool active = app.active_symbol && *app.active_symbol == symbol;
    const Line name(symbol, active ? theme::cyan_bold : theme::white_bold);
    const auto found = app.state.quotes.find(symbol);
    // A symbol without a quote still gets a row of five cells, so rows keep the order and indices
    // of `app.watchlist`, which the selection counts by.
    if (found == app.state.quotes.end()) {
        return term::Row{.cells = {name, Line("--", theme::dark_gray), Line("--", theme::dark_gray),
                                   Line("--", theme::dark_gray), Line("--", theme::dark_gray)}};
    }
    const PriceQuote& quote = found->second;
    const auto change = app.montage.first_prices.change(quote);
    // A silent stream's prices may be old: they lose their colour, as on the quote line.
    const auto look = [stale](Style style) { return stale ? theme::dark_gray : style; };
    return term::Row{.cells = {
                         name,
                         Line(format_optional_price(quote.bid), look(Style{}.fg(Color::Green))),
                         Line(format_optional_price(quote.ask), look(Style{}.fg(Color::Red))),
                         Line(format_optional_price(quote.last), look(direction_look(change))),
                         change ? Line(format_signed_price(*change), look(direction_look(change)))
                                : Line("--", theme::dark_gray),
                     }};
}

}  // namespace

void draw_watchlist(App& app, const term::Rect& area, term::Frame& frame) {
    const bool focused = app.montage.watchlist_focused;
    const std::size_t count = app.watchlist.size();
    const std::string title = focused ? fmt::format(" Watchlist ({}) — Tab:switch ", count)
                                      : fmt::format(" Watchlist ({}) ", count);
    term::Table table{
        .header =
            term::Row{.cells = {"Symbol", "Bid", "Ask", "Last", "Chg"}, .style = theme::heading},
        .widths = {Constraint::length(8), Constraint::length(8), Constraint::length(8),
                   Constraint::length(8), Constraint::length(7)},
        .highlight_style = theme::selected_row,
        .block = term::Block{.title = Line(title, theme::title),
                             .border_style = focused ? theme::cyan : theme::gray},
    };
    // Asked once per frame, so all rows agree on whether to grey their prices.
    const bool stale = stream_stale(app);
    for (const std::string& symbol : app.watchlist) {
        table.rows.push_back(watchlist_row(app, symbol, stale));
    }
    TableView& view = app.montage.watchlist_view;
    term::TableState state{.selected = view.selected, .offset = view.offset};
    frame.render(table, area, state);
    // Rendering works on a copy of the view. Without this line the offset would start from its old
    // value on each frame.
    view.offset = state.offset;
}

}  // namespace velquor::app

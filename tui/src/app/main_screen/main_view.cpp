/*
 * Draws the main screen of the terminal program: account header, money figures, quote line, tables
 * and footer. draw_main_view is the entry point: it splits the frame into rows, and each helper
 * either returns a line built from App or renders straight into its area. Drawing is not
 * read-only. The positions and orders tables write their scroll offset back into App, and the
 * montage row records which panels fit. Both tables go through the same path: a titled block, a
 * window of visible rows, then texts for those rows alone.
 */
#include "app/main_screen/main_view.hpp"

#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "app/montage/book_view.hpp"
#include "app/montage/chart_view.hpp"
#include "app/montage/montage_layout.hpp"
#include "app/montage/tape_view.hpp"
#include "app/montage/watchlist_view.hpp"
#include "app/number_format.hpp"
#include "app/stream_health.hpp"
#include "app/trading/hotkeys.hpp"
#include "app/trading/risk_guard.hpp"
#include "app/text_input.hpp"
#include "app/theme.hpp"
#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/paragraph.hpp"
#include "term/table.hpp"
#include "term/table_state.hpp"

namespace velquor::app {
namespace {

using term::Color;
using term::Constraint;
using term::Line;
using term::Span;
using term::Style;

// Money panel: a gray label, then the value in bold.
void add_figure(std::vector<Span>& spans, std::string_view label, const std::optional<double>& value,
                bool profit_and_loss) {
    spans.emplace_back(label, theme::gray);
    // A missing figure shows as "--" and stays distinct from a real zero, which is formatted as a
    // price. A missing profit or loss is dimmed, since there is no sign to colour it by.
    if (!value) {
        spans.emplace_back("--", (profit_and_loss ? theme::dark_gray : theme::white).bold());
        return;
    }
    const Style look = profit_and_loss ? theme::gain_loss(*value) : theme::white;
    spans.emplace_back(format_price(*value), look.bold());
}

void draw_money_panel(const App& app, const term::Rect& area, term::Frame& frame) {
    // With no metrics received yet, an empty set stands in, so the panel keeps its labels and its
    // place on the screen.
    const auto metrics = app.state.metrics.value_or(AccountMetrics{});
    std::vector<Span> first;
    add_figure(first, "  Equity ", metrics.equity, false);
    add_figure(first, "     BP ", metrics.stock_buying_power, false);
    add_figure(first, "     Open P&L ", metrics.open_pl, true);
    std::vector<Span> second;
    add_figure(second, "  Day RPL ", metrics.day_closed_pl, true);
    add_figure(second, "     Margin ", metrics.initial_margin, false);
    term::Paragraph panel{
        .lines = {Line(std::move(first)), Line(std::move(second))},
        .block = term::Block{.border_style = theme::gray},
    };
    frame.render(panel, area);
}

// The count is the whole table's, not the number of rows on screen. Only the focused table gets
// the Tab hint and the cyan border.
term::Block table_block(std::string_view name, std::size_t count, bool focused) {
    const std::string title = focused ? fmt::format(" {} ({}) — Tab:switch ", name, count)
                                      : fmt::format(" {} ({}) ", name, count);
    return term::Block{
        .title = Line(title, theme::title),
        .border_style = focused ? theme::cyan : theme::gray,
    };
}

// Only the rows that fit are built: a table may remember tens of thousands of orders, and
// building every row's texts on each draw would cost far more than the sort.
struct RowWindow {
    std::size_t first = 0;
    std::size_t count = 0;
    term::TableState state;  // relative to `first`
};

// Works out which rows to build for a table and moves its scroll position so that the selection
// shows. The new offset is stored in the view, so the next draw continues from there. The
// selection it returns counts from the first built row, because the table is handed only those
// rows. With 100 rows, 20 visible, offset 90 and row 95 selected, first is 90, count is 10 and the
// selection is 5.
RowWindow visible_window(const term::Block& block, const term::Rect& area, TableView& view,
                         std::size_t rows) {
    const term::Rect inner = block.inner(area);
    // The height is tested before subtracting, so an area with no room below the header gives 0
    // rather than wrapping round to a huge unsigned number.
    const std::size_t visible = inner.height > 1 ? inner.height - 1u : 0u;  // less the header
    term::TableState state;
    state.selected = view.selected;
    state.offset = view.offset;
    state.scroll_into_view(rows, visible);
    view.offset = state.offset;
    RowWindow window;
    window.first = state.offset;
    // The inner min keeps the subtraction from wrapping if the offset is past the end, which gives
    // a count of 0. At least one row is asked for even when none fits, as long as one is left
    // after the offset.
    window.count = std::min(rows - std::min(rows, state.offset), std::max<std::size_t>(visible, 1));
    if (state.selected && rows > 0) {
        // A selection left beyond the end, say row 12 after the table shrank to 10 rows, is
        // treated as the last row, 9. These are unsigned values, so the offset must not be past
        // the selected row: scroll_into_view has to run first.
        window.state.selected = std::min(*state.selected, rows - 1) - state.offset;
    }
    return window;
}

void draw_positions(App& app, const term::Rect& area, term::Frame& frame) {
    // Positions have the focus only when neither the orders nor the watchlist do. The watchlist
    // flag overrides orders_focused, so the two tables are never both focused.
    const bool focused = !app.orders_focused && !app.montage.watchlist_focused;
    term::Block block = table_block("Positions", app.state.positions.size(), focused);
    // The row count passed here must be that of the list indexed below, as the window's bounds are
    // what keep the loop inside it.
    RowWindow window = visible_window(block, area, app.positions_view, app.state.positions.size());
    term::Table table{
        .header = term::Row{.cells = {"Symbol", "Qty", "Cost", "Cost Basis", ""},
                            .style = theme::heading},
        .widths = {Constraint::percentage(28), Constraint::percentage(15),
                   Constraint::percentage(20), Constraint::percentage(22),
                   Constraint::percentage(15)},
        .highlight_style = theme::selected_row,
        .block = block,
    };
    for (std::size_t i = window.first; i < window.first + window.count; ++i) {
        const Position& position = app.state.positions[i];
        // The position's own symbol comes first, then the code in its key, then "?" so that the
        // row still shows. The same text is compared with the active symbol to highlight the row.
        std::string symbol = "?";
        if (position.symbol) {
            symbol = *position.symbol;
        } else if (position.position_key && position.position_key->position_code) {
            symbol = *position.position_key->position_code;
        }
        const bool active = app.active_symbol && symbol == *app.active_symbol;
        const double quantity = position.quantity.value_or(0);
        table.rows.push_back(term::Row{.cells = {
            Line(symbol, active ? theme::cyan_bold : theme::white_bold),
            Line(format_quantity(quantity), theme::gain_loss(quantity).bold()),
            Line(format_optional_price(position.cost), theme::white),
            Line(format_optional_price(position.cost_basis), theme::white),
            Line(quantity != 0 && focused ? "x:close" : "", theme::gray),
        }});
    }
    frame.render(table, area, window.state);
}

// Builds one row of the orders table. Its cells must stay in the order of the header and widths in
// draw_orders, so a new column means changing all three.
term::Row order_row(const Order& order, const std::unordered_map<std::string, double>& pnl,
                    bool focused) {
    const bool finished = is_finished_status(order.status);
    // Finished orders turn gray whatever colour a cell would have had. The P&L cell does not go
    // through this, so a finished order's result keeps its gain or loss colour.
    const auto look = [finished](Style style) { return finished ? theme::gray : style; };
    Line pnl_cell;
    const auto& key = order_key(order);
    // The P&L cell stays blank when the order has no key or the map holds no entry for it. Blank
    // therefore means not known, not zero.
    if (key) {
        if (const auto it = pnl.find(*key); it != pnl.end()) {
            pnl_cell = Line(format_signed_price(it->second), theme::gain_loss(it->second));
        }
    }
    const Style side_look =
        Style{}.fg(order.side == "BUY" ? Color::Green : Color::Red).bold();
    return term::Row{.cells = {
        Line(order.instrument.value_or("?"), look(theme::white)),
        Line(order.side.value_or("?"), look(side_look)),
        Line(order.order_type.value_or("?"), look(theme::white)),
        Line(format_quantity(std::fabs(order.quantity.value_or(0))), look(theme::white)),
        Line(format_optional_price(order.limit_price), look(theme::white)),
        Line(format_optional_price(order.average_price), look(theme::white)),
        pnl_cell,
        Line(order.status.value_or("?"), look(theme::cyan)),
        Line(order_time_cell(order), look(theme::white)),
        Line(!finished && focused ? "x:cancel" : "", theme::gray),
    }};
}

void draw_orders(App& app, const term::Rect& area, term::Frame& frame) {
    const bool focused = app.orders_focused && !app.montage.watchlist_focused;
    // The rows come from the sorted view, not from the raw order list, so the selected index in
    // orders_view refers to this sorted order. The view is held by reference while its entries are
    // drawn.
    const OrderView& view = orders_shown(app);
    const auto& sorted = view.sorted;
    const auto& pnl = view.pnl;
    term::Block block = table_block("Orders", sorted.size(), focused);
    RowWindow window = visible_window(block, area, app.orders_view, sorted.size());
    term::Table table{
        .header = term::Row{.cells = {"Symbol", "Side", "Type", "Qty", "Limit", "Fill", "P&L",
                                      "Status", "Time", ""},
                            .style = theme::heading},
        .widths = {Constraint::percentage(10), Constraint::percentage(7),
                   Constraint::percentage(7), Constraint::percentage(7),
                   Constraint::percentage(8), Constraint::percentage(8),
                   Constraint::percentage(9), Constraint::percentage(12),
                   Constraint::percentage(12), Constraint::percentage(10)},
        .highlight_style = theme::selected_row,
        .block = block,
    };
    for (std::size_t i = window.first; i < window.first + window.count; ++i) {
        table.rows.push_back(order_row(*sorted[i], pnl, focused));
    }
    frame.render(table, area, window.state);
}

// Picks the help text by connection state. Connecting is tested first, so it wins even if a broker
// is set, and the watchlist keys are listed only when connected with a montage configured.
std::string key_help(const App& app) {
    if (app.connecting) {
        return " connecting…  q:quit";
    }
    if (app.broker && app.config.montage) {
        return " ↑↓/jk:select  Tab:focus  +/-:watchlist  b:buy  s:sell  x:close/cancel  "
               "a:accounts  r:refresh  Esc:config  q:quit";
    }
    if (app.broker) {
        return " ↑↓/jk:select  Tab:focus  b:buy  s:sell  x:close/cancel  a:accounts  "
               "r:refresh  Esc:config  q:quit";
    }
    return " c:connect  Esc:config  q:quit";
}

// The tables row with the montage: the tables, the watchlist beside the positions and the
// right-hand column, less the panels the console has no room for.
void draw_montage_row(App& app, const term::Rect& area, term::Frame& frame) {
    // The montage setting is dereferenced unchecked, so callers must test it first, as
    // draw_main_view does.
    const MontageLayout layout = montage_layout(area, *app.config.montage);
    // Recorded on each draw, before the panels are drawn, so the rest of the app can tell which
    // panels are on screen at the current console size.
    app.montage.shown = layout.fit;
    draw_positions(app, layout.positions, frame);
    draw_orders(app, layout.orders, frame);
    if (layout.fit.watchlist) {
        draw_watchlist(app, layout.watchlist, frame);
    }
    if (layout.fit.book) {
        draw_book(app, layout.book, frame);
    }
    if (layout.fit.tape) {
        draw_tape(app, layout.tape, frame);
    }
    if (layout.fit.chart) {
        draw_chart(app, layout.chart, frame);
    }
}

}  // namespace

std::string order_time_cell(const Order& order) {
    const std::string& text = order_time_text(order);
    // "--" appears only when the order carries neither time. If one is present but its text is
    // empty, the cell is left empty.
    if (text.empty() && !order.transaction_time && !order.issue_time) {
        return "--";
    }
    // A full timestamp has at least 19 characters, and the time of day is the 8 starting at index
    // 11: "2024-05-01T09:30:15Z" gives "09:30:15". Shorter text is shown unchanged.
    if (code_point_count(text) >= 19) {
        return code_point_slice(text, 11, 8);
    }
    return text;
}

Line header_line(const App& app) {
    std::vector<Span> spans;
    // Once connected, the badge names the broker in use; before that, the one set in the
    // configuration.
    const std::string label = app.broker ? app.broker_label : configured_broker_name(app.config);
    spans.emplace_back(" " + label + " ", theme::badge(Color::Cyan));
    std::string account_text;
    if (const auto& current = app.state.current) {
        account_text = "  " + current->account_code.value_or(current->id) + "  " +
                       (current->paper_money.value_or(false) ? "PAPER" : "LIVE");
        if (app.state.accounts.size() >= 2) {
            account_text += fmt::format("  ({} accounts — a:switch)", app.state.accounts.size());
        }
    } else if (!app.broker) {
        account_text = "  press c to connect";
    }
    spans.emplace_back(account_text, theme::white);
    spans.emplace_back("  ");
    // Connecting comes before the broker test, so an attempt in progress hides both other badges.
    if (app.connecting) {
        spans.emplace_back(" CONNECTING… ", theme::badge(Color::Yellow));
    } else if (app.broker) {
        spans.emplace_back(" CONNECTED ", theme::badge(Color::Green));
    } else {
        spans.emplace_back(" DISCONNECTED ", theme::alarm);
    }
    // Warnings that must not be missed follow the connection badge.
    if (app.broker && app.stream_ended) {
        spans.emplace_back(" ");
        spans.emplace_back(" STREAM ENDED ", theme::alarm);
    }
    if (stream_stale(app)) {
        spans.emplace_back(" ");
        spans.emplace_back(" STALE ", theme::badge(Color::Yellow));
    }
    if (app.broker && app.config.risk && loss_limit_reached(app.state, *app.config.risk)) {
        spans.emplace_back(" ");
        spans.emplace_back(" LOSS LIMIT ", theme::alarm);
    }
    return Line(std::move(spans));
}

// Builds the line for the active symbol, followed by the hotkey hints. The hints are added even
// when there is no active symbol or no quote.
Line quote_line(const App& app) {
    std::vector<Span> spans;
    if (!app.active_symbol) {
        spans.emplace_back(
            "  navigate to a position or order — that symbol becomes active for hotkeys",
            theme::dark_gray);
    } else {
        spans.emplace_back("  ");
        spans.emplace_back(*app.active_symbol, theme::white_bold);
        spans.emplace_back("  ");
        const auto it = app.state.quotes.find(*app.active_symbol);
        if (it == app.state.quotes.end()) {
            spans.emplace_back("no quote", theme::dark_gray);
            spans.emplace_back("  ");
        } else {
            const PriceQuote& q = it->second;
            // A stale stream's prices may be old: they lose their colour until it speaks again.
            const bool stale = stream_stale(app);
            // The prices are held by reference into the quote, which stays put while the line is
            // built. A price that is missing is skipped together with its label, so a quote with
            // only a last price shows just "Last".
            const std::tuple<const char*, const std::optional<double>&, Style> prices[] = {
                {"Bid ", q.bid, stale ? theme::dark_gray : theme::green_bold},
                {"Ask ", q.ask, stale ? theme::dark_gray : theme::red_bold},
                {"Last ", q.last, stale ? theme::dark_gray : theme::white},
            };
            for (const auto& [label, value, look] : prices) {
                if (value) {
                    spans.emplace_back(label, theme::dark_gray);
                    spans.emplace_back(format_price(*value), look);
                    spans.emplace_back("  ");
                }
            }
            // The backend said these prices are delayed: a trader must not take them as live.
            if (q.delayed.value_or(false)) {
                spans.emplace_back("DELAYED", theme::heading);
                spans.emplace_back("  ");
            }
        }
    }
    if (!app.config.hotkeys.empty()) {
        spans.emplace_back("│  ", theme::dark_gray);
        for (std::size_t i = 0; i < app.config.hotkeys.size(); ++i) {
            if (i > 0) {
                spans.emplace_back("  ", theme::dark_gray);
            }
            spans.emplace_back(hotkey_hint(app.config.hotkeys[i]), theme::cyan);
        }
    }
    return Line(std::move(spans));
}

Line footer_line(const App& app) {
    const std::string help = key_help(app);
    if (app.status.empty()) {
        return Line(help, theme::gray);
    }
    // The help texts begin with a space of their own. It is stripped here so that the gap after
    // the status is always two spaces; a blank help text would give an empty remainder.
    const auto first = help.find_first_not_of(' ');
    return Line(std::vector<Span>{
        Span(" " + app.status + " ", Style{}.fg(Color::White).bg(Color::DarkGray)),
        Span("  " + help.substr(first == std::string::npos ? help.size() : first), theme::gray),
    });
}

void draw_main_view(App& app, std::string_view version, term::Frame& frame) {
    // The fixed rows take 1 + 4 + 1 + 1 = 7 lines and the tables get the rest: 33 on a 40-line
    // console. The indexes into rows below follow this order, so inserting a row shifts them.
    const auto rows = term::Layout::vertical({Constraint::length(1), Constraint::length(4),
                                              Constraint::length(1), Constraint::min(6),
                                              Constraint::length(1)})
                          .split(frame.area());
    frame.render(term::Paragraph{.lines = {header_line(app)}}, rows[0]);
    draw_money_panel(app, rows[1], frame);
    frame.render(term::Paragraph{.lines = {quote_line(app)}}, rows[2]);
    if (app.config.montage) {
        draw_montage_row(app, rows[3], frame);
    } else {
        const auto tables = term::Layout::vertical({Constraint::percentage(40),
                                                    Constraint::percentage(60)})
                                .split(rows[3]);
        draw_positions(app, tables[0], frame);
        draw_orders(app, tables[1], frame);
    }
    frame.render(term::Paragraph{.lines = {footer_line(app)}}, rows[4]);
    const std::string version_text = "v" + std::string(version) + " ";
    // The version shares the bottom row with the footer. It is drawn second and right-aligned, so
    // on a narrow console it takes the cells where the two meet.
    frame.render(term::Paragraph{.lines = {Line(version_text, theme::dark_gray)},
                                 .alignment = term::Alignment::Right},
                 rows[4]);
}

}  // namespace velquor::app

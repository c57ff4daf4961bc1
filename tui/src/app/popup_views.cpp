/*
 * Turns the state of the app into the lines of whichever popup is open and draws them in a centred
 * frame. draw_popup picks the popup by mode, works out its size and passes the finished lines to
 * draw_framed; the functions that build lines read the app and change nothing in it. The frame
 * takes two rows of a popup's height, so a line added to a popup of fixed height needs room there
 * too.
 */
#include "app/popup_views.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/number_format.hpp"
#include "app/text_input.hpp"
#include "app/theme.hpp"
#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/paragraph.hpp"
#include "term/popup.hpp"

namespace velquor::app {
namespace {

using term::Color;
using term::Line;
using term::Span;
using term::Style;

// A form value: padded in White, or followed by the block cursor when focused.
void add_value(std::vector<Span>& spans, const std::string& text, bool focused, std::size_t pad) {
    if (focused) {
        spans.emplace_back(text + "▌", theme::cursor_cell);
        return;
    }
    // Padding is counted in characters, so a value with accented letters keeps the columns.
    std::string padded = text;
    // With a pad of 8, "100" gets five spaces, while a text of 8 or more characters is added
    // uncut.
    if (const std::size_t characters = code_point_count(text); characters < pad) {
        padded.append(pad - characters, ' ');
    }
    spans.emplace_back(padded, theme::white);
}

// One option of a pair: the chosen one as a badge, the other by the row's focus.
Span option(std::string_view text, bool chosen, Color chosen_colour, bool row_focused,
            Style unfocused) {
    if (chosen) {
        return Span(text, theme::badge(chosen_colour));
    }
    return Span(text, row_focused ? theme::white : unfocused);
}

// Builds the top line in three stages: a hint while there is no symbol, the symbol with a note
// while it has no quote, then the prices. Bid, ask and last are each optional and bring their own
// label, so a quote with just a last price shows it right after the symbol.
Line order_quote_line(const App& app) {
    const OrderForm& form = app.order_form;
    if (form.symbol.empty()) {
        return Line("  type a symbol, then Tab to Qty", theme::gray);
    }
    std::vector<Span> spans{Span("  "), Span(form.symbol, theme::cyan_bold)};
    const auto it = app.state.quotes.find(form.symbol);
    if (it == app.state.quotes.end()) {
        spans.emplace_back("  no quote yet", theme::gray);
        return Line(std::move(spans));
    }
    const PriceQuote& q = it->second;
    spans.emplace_back("  ");
    if (q.bid) {
        spans.emplace_back("Bid ", theme::gray);
        spans.emplace_back(format_price(*q.bid), theme::green_bold);
        spans.emplace_back("  ");
    }
    if (q.ask) {
        spans.emplace_back("Ask ", theme::gray);
        spans.emplace_back(format_price(*q.ask), theme::red_bold);
        spans.emplace_back("  ");
    }
    if (q.last) {
        spans.emplace_back("Last ", theme::gray);
        spans.emplace_back(format_price(*q.last), theme::white);
    }
    return Line(std::move(spans));
}

void draw_framed(const std::vector<Line>& lines, std::string_view title, std::uint16_t width,
                 std::uint16_t height, term::Frame& frame) {
    const term::Rect area = term::centered_rect(frame.area(), width, height);
    frame.render(term::Clear{}, area);
    frame.render(term::Paragraph{
                     .lines = lines,
                     .block = term::Block{.title = Line(std::string(title), theme::title),
                                          .border_style = theme::cyan},
                 },
                 area);
}

}  // namespace

// Returns six lines, two of them blank; with the two frame rows they fill the height of 8 that
// draw_popup gives this popup.
std::vector<Line> order_entry_lines(const App& app) {
    const OrderForm& form = app.order_form;
    std::vector<Span> fields;
    fields.emplace_back("  Symbol ", theme::gray);
    add_value(fields, form.symbol, form.field == OrderField::Symbol, 12);
    fields.emplace_back("   Qty ", theme::gray);
    add_value(fields, form.quantity, form.field == OrderField::Qty, 8);
    fields.emplace_back("   Price ", theme::gray);
    add_value(fields, form.price, form.field == OrderField::Price, 10);

    const bool side = form.field == OrderField::Side;
    const bool type = form.field == OrderField::Type;
    const bool tif = form.field == OrderField::Tif;
    const bool buy = form.side == OrderSide::Buy;
    const bool limit = form.order_type == OrderKind::Limit;
    const bool day = form.tif == TimeInForce::Day;
    std::vector<Span> choices{
        Span("  Side ", theme::gray),
        option(" BUY ", buy, Color::Green, side, theme::gray),
        Span("|", theme::gray),
        option(" SELL ", !buy, Color::Red, side, theme::gray),
        Span("    Type ", theme::gray),
        option(" LIMIT ", limit, Color::Yellow, type, theme::gray),
        Span("|", theme::gray),
        option(" MARKET ", !limit, Color::Yellow, type, theme::gray),
        Span("    TIF ", theme::gray),
        option(" DAY ", day, Color::Blue, tif, theme::gray),
        Span("|", theme::gray),
        option(" GTC ", !day, Color::Blue, tif, theme::gray),
        Span("    ", theme::gray),
        Span(" SEND ", theme::badge(Color::Cyan)),
    };
    // A message takes the place of the key hints, so the number of lines stays the same.
    Line message = form.message.empty()
                       ? Line("  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back",
                              theme::gray)
                       : Line("  " + form.message, theme::white_bold);
    return {order_quote_line(app), Line(), Line(std::move(fields)), Line(std::move(choices)),
            std::move(message), Line()};
}

// Fills exactly `rows` lines: accounts first, then blanks, the key hints last. With 3 accounts and
// 5 rows that is 3 accounts, one blank and the hints; with 3 rows, 2 accounts and the hints. With
// 0 rows the result is empty.
std::vector<Line> account_switcher_lines(const App& app, std::size_t rows) {
    std::vector<Line> lines;
    // One row is held back for the hints. Without the test for 0, rows - 1 would wrap to a huge
    // number.
    const std::size_t shown = rows > 0 ? std::min(app.state.accounts.size(), rows - 1) : 0;
    const auto current = app.state.current_account_id();
    for (std::size_t i = 0; i < shown; ++i) {
        const AccountInfo& account = app.state.accounts[i];
        const bool is_current = current == account.id;
        // Without an account code the id is shown twice, and an account without a paper flag is
        // labelled LIVE.
        const std::string text =
            fmt::format("{}{} · {} · {}", is_current ? "● " : "  ", account.id,
                        account.account_code.value_or(account.id),
                        account.paper_money.value_or(false) ? "PAPER" : "LIVE");
        Style look = theme::white;
        // The highlight wins over the bold of the current account, which can still be told by its
        // dot.
        if (i == app.switcher_index) {
            look = theme::badge(Color::Cyan);
        } else if (is_current) {
            look = theme::white_bold;
        }
        // The look belongs to the whole line, so a highlight spans the popup's width.
        lines.emplace_back(std::vector<Span>{Span(text)}, look);
    }
    if (rows > 0) {
        while (lines.size() < rows - 1) {
            lines.emplace_back();
        }
        lines.emplace_back(" ↑↓:select  Enter:switch  Esc:cancel", theme::gray);
    }
    return lines;
}

// Builds the settings form, whose focus is a plain number: 0 broker, 1 to 3 the dxTrade rows, 4
// and 5 the IBKR rows, then 6 account, 7 allow live and 8 debug log. One broker's rows are shown
// at a time, so code that sets form.field has to use the same numbers.
std::vector<Line> config_lines(const App& app) {
    const ConfigForm& form = app.config_form;
    const auto text_row = [&form](std::string_view label, const std::string& value, int field,
                                  std::string_view suffix = {}) {
        std::vector<Span> spans{Span(label, theme::gray)};
        add_value(spans, value, form.field == field, 42);
        if (!suffix.empty()) {
            spans.emplace_back(suffix, theme::dark_gray);
        }
        return Line(std::move(spans));
    };
    const bool ibkr = form.broker_type == BrokerType::Ibkr;
    const Line broker(std::vector<Span>{
        Span("  Broker    ", theme::gray),
        option(" dxTrade ", !ibkr, Color::Cyan, form.field == 0, theme::dark_gray),
        Span(" | ", theme::dark_gray),
        option(" IBKR ", ibkr, Color::Cyan, form.field == 0, theme::dark_gray),
        Span("   ←→/Space:toggle", theme::gray),
    });
    const Line allow_live(std::vector<Span>{
        Span("  Allow live", theme::gray),
        option(" No  ", !form.allow_live, Color::Cyan, form.field == 7, theme::dark_gray),
        Span(" | ", theme::dark_gray),
        option(" Yes ", form.allow_live, Color::Cyan, form.field == 7, theme::dark_gray),
    });
    std::vector<Line> lines{Line(), broker, Line()};
    if (ibkr) {
        lines.push_back(text_row("  Gateway   ", form.gateway_address, 4));
        lines.push_back(text_row("  Client ID ", form.client_id, 5));
        // dxTrade has three rows and IBKR two, so this blank keeps the lines below in the same
        // place for both.
        lines.emplace_back();
    } else {
        lines.push_back(text_row("  URL       ", form.base_url, 1));
        lines.push_back(text_row("  Username  ", form.username, 2));
        // Stars stand in for the password, one for each byte, so its own characters are not put in
        // this row.
        lines.push_back(text_row("  Password  ", std::string(form.password.size(), '*'), 3));
    }
    lines.emplace_back();
    lines.push_back(text_row("  Account   ", form.account, 6, "  optional"));
    lines.push_back(allow_live);
    lines.push_back(text_row("  Debug log ", form.debug_log, 8, "  empty = off"));
    lines.emplace_back();
    lines.push_back(form.message.empty()
                        ? Line("  Tab:next field   Enter:save   Esc:cancel", theme::gray)
                        : Line("  " + form.message, theme::white_bold));
    return lines;
}

void draw_popup(const App& app, term::Frame& frame) {
    switch (app.mode) {
        case Mode::Main:
            return;
        case Mode::OrderEntry: {
            // Worked out as int because a frame narrower than 4 gives a negative width, which is
            // raised to 0 before the cast. A frame 80 wide gives 76, one of 200 gives 86.
            const int width = std::max(0, std::min(86, static_cast<int>(frame.area().width) - 4));
            draw_framed(order_entry_lines(app), " Order Entry ", static_cast<std::uint16_t>(width),
                        8, frame);
            return;
        }
        case Mode::AccountSwitch: {
            // Four rows on top of the accounts: two for the frame, one blank and one for the
            // hints. The cap comes before the cast, since 65532 accounts would otherwise come out
            // as height 0.
            const auto height = static_cast<std::uint16_t>(
                std::min<std::size_t>(app.state.accounts.size() + 4, 65535));
            // The same rectangle draw_framed will ask for, needed here first because the list has
            // to know how many rows it gets.
            const term::Rect area = term::centered_rect(frame.area(), 50, height);
            // A height of 7, as 3 accounts ask for, leaves 5 rows inside the frame. Below 2 the
            // subtraction would wrap.
            const std::size_t rows = area.height >= 2 ? area.height - 2 : 0;
            draw_framed(account_switcher_lines(app, rows), " Switch Account ", 50, height, frame);
            return;
        }
        case Mode::ConfigEdit:
            // Either broker gives 12 lines, which fit the 14 rows inside the frame.
            draw_framed(config_lines(app), " Configuration ", 66, 16, frame);
            return;
    }
}

}  // namespace velquor::app

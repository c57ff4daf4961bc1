/*
 * Turns the order form and the quotes held in the app state into the styled text of a popup, then
 * draws that text in a frame. The lines are built from top to bottom: quote, blank, typed fields,
 * choices, help or message, blank. The small helpers append spans to a vector their caller owns,
 * so the order of calls is the order on screen. The code reads the app and changes nothing in it,
 * and the popup's height follows from the number of lines built.
 */
#include "app/order_entry/order_entry_view.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/number_format.hpp"
#include "app/order_entry/order_kinds.hpp"
#include "app/popup_parts.hpp"
#include "app/theme.hpp"

namespace velquor::app {
namespace {

using term::Color;
using term::Line;
using term::Span;

// The symbol is looked up exactly as typed, so "aapl" does not find a quote stored under "AAPL".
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
    // Each price is optional, and a missing one drops its label too, so the later prices move left
    // instead of leaving a gap.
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

Line fields_line(const OrderForm& form) {
    std::vector<Span> fields;
    fields.emplace_back("  Symbol ", theme::gray);
    add_value(fields, form.symbol, form.field == OrderField::Symbol, 12);
    fields.emplace_back("   Qty ", theme::gray);
    add_value(fields, form.quantity, form.field == OrderField::Qty, 8);
    fields.emplace_back("   Price ", theme::gray);
    add_value(fields, form.price, form.field == OrderField::Price, 10);
    // Uses the same test as focus_order(), so the Stop field is visible exactly for the kinds
    // whose focus order includes it.
    if (takes_stop_price(form.order_type)) {
        fields.emplace_back("   Stop ", theme::gray);
        add_value(fields, form.stop_price, form.field == OrderField::Stop, 10);
    }
    return Line(std::move(fields));
}

void add_side(std::vector<Span>& spans, const OrderForm& form) {
    const bool focused = form.field == OrderField::Side;
    const bool buy = form.side == OrderSide::Buy;
    spans.emplace_back("  Side ", theme::gray);
    spans.push_back(option(" BUY ", buy, Color::Green, focused, theme::gray));
    spans.emplace_back("|", theme::gray);
    spans.push_back(option(" SELL ", !buy, Color::Red, focused, theme::gray));
}

void add_types(std::vector<Span>& spans, const OrderForm& form, bool montage) {
    const bool focused = form.field == OrderField::Type;
    spans.emplace_back("    Type ", theme::gray);
    bool first = true;
    for (const OrderKind kind : offered_kinds(montage)) {
        // The separator goes before each kind but the first, so no bar trails the list whether two
        // or four kinds are offered.
        if (!first) {
            spans.emplace_back("|", theme::gray);
        }
        first = false;
        spans.push_back(option(" " + std::string(kind_label(kind)) + " ", form.order_type == kind,
                               Color::Yellow, focused, theme::gray));
    }
}

void add_tif(std::vector<Span>& spans, const OrderForm& form, std::string_view label) {
    const bool focused = form.field == OrderField::Tif;
    const bool day = form.tif == TimeInForce::Day;
    spans.emplace_back(label, theme::gray);
    spans.push_back(option(" DAY ", day, Color::Blue, focused, theme::gray));
    spans.emplace_back("|", theme::gray);
    spans.push_back(option(" GTC ", !day, Color::Blue, focused, theme::gray));
}

void add_send(std::vector<Span>& spans) {
    spans.emplace_back("    ", theme::gray);
    spans.emplace_back(" SEND ", theme::badge(Color::Cyan));
}

// The four types do not fit one line with the rest: TIF and SEND go to a line of their own.
std::vector<Line> choice_lines(const OrderForm& form, bool montage) {
    std::vector<Span> first;
    add_side(first, form);
    add_types(first, form, montage);
    // With two kinds the side and type part takes 44 cells, and TIF and SEND add 29, so the 73 fit
    // the 84 cells inside the frame. Four kinds take 64, and 93 would not fit.
    if (!montage) {
        add_tif(first, form, "    TIF ");
        add_send(first);
        return {Line(std::move(first))};
    }
    std::vector<Span> second;
    // This label is seven cells wide like "  Side ", so DAY starts right under BUY.
    add_tif(second, form, "  TIF  ");
    add_send(second);
    return {Line(std::move(first)), Line(std::move(second))};
}

}  // namespace

std::vector<Line> order_entry_lines(const App& app) {
    const OrderForm& form = app.order_form;
    std::vector<Line> lines{order_quote_line(app), Line(), fields_line(form)};
    for (Line& line : choice_lines(form, app.config.montage.has_value())) {
        lines.push_back(std::move(line));
    }
    // A message takes the place of the key help rather than adding a line, so the popup keeps its
    // height.
    lines.push_back(
        form.message.empty()
            ? Line("  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back", theme::gray)
            : Line("  " + form.message, theme::white_bold));
    lines.emplace_back();
    return lines;
}

void draw_order_entry(const App& app, term::Frame& frame) {
    // The outer max() matters below four columns: a width of 3 gives -1, which the cast to 16 bits
    // would turn into 65535.
    const int width = std::max(0, std::min(86, static_cast<int>(frame.area().width) - 4));
    const auto lines = order_entry_lines(app);
    // The two extra rows are the top and bottom border.
    draw_framed(lines, " Order Entry ", static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(lines.size() + 2), frame);
}

}  // namespace velquor::app

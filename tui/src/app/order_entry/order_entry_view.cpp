#include "app/order_entry/order_entry_view.hpp"

#include <algorithm>

#include "app/number_format.hpp"
#include "app/popup_parts.hpp"
#include "app/theme.hpp"

namespace velquor::app {
namespace {

using term::Color;
using term::Line;
using term::Span;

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

}  // namespace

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
    Line message =
        form.message.empty()
            ? Line("  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back", theme::gray)
            : Line("  " + form.message, theme::white_bold);
    return {order_quote_line(app), Line(), Line(std::move(fields)), Line(std::move(choices)),
            std::move(message),    Line()};
}

void draw_order_entry(const App& app, term::Frame& frame) {
    const int width = std::max(0, std::min(86, static_cast<int>(frame.area().width) - 4));
    draw_framed(order_entry_lines(app), " Order Entry ", static_cast<std::uint16_t>(width), 8,
                frame);
}

}  // namespace velquor::app

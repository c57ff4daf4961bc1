/*
 * Turns the configuration form held in the app into styled lines and draws them in a titled frame.
 * Building and drawing are separate steps, so the lines can be had without a frame. The form's
 * broker type picks the connection rows, and its field number decides which row is drawn as
 * focused. The app is only read here.
 */
#include "app/config_screen/config_view.hpp"

#include "app/popup_parts.hpp"
#include "app/theme.hpp"

namespace velquor::app {

using term::Color;
using term::Line;
using term::Span;

std::vector<Line> config_lines(const App& app) {
    const ConfigForm& form = app.config_form;
    // An unfocused value is padded to 42 columns after its 12-column label, which leaves 10 of the
    // 64 inner columns for the suffix. A focused value ends at its cursor, and the suffix follows
    // directly.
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
    // Both branches add three lines, so the rows below stay where they are when the broker type is
    // toggled.
    if (ibkr) {
        lines.push_back(text_row("  Gateway   ", form.gateway_address, 4));
        lines.push_back(text_row("  Client ID ", form.client_id, 5));
        lines.emplace_back();
    } else {
        lines.push_back(text_row("  URL       ", form.base_url, 1));
        lines.push_back(text_row("  Username  ", form.username, 2));
        // One star stands for one byte, not one character: "pä55" is five bytes in UTF-8 and gives
        // five stars.
        lines.push_back(text_row("  Password  ", std::string(form.password.size(), '*'), 3));
    }
    lines.emplace_back();
    lines.push_back(text_row("  Account   ", form.account, 6, "  optional"));
    lines.push_back(allow_live);
    lines.push_back(text_row("  Debug log ", form.debug_log, 8, "  empty = off"));
    lines.emplace_back();
    // A message takes the place of the key hints instead of adding a line.
    lines.push_back(form.message.empty()
                        ? Line("  Tab:next field   Enter:save   Esc:cancel", theme::gray)
                        : Line("  " + form.message, theme::white_bold));
    return lines;
}

void draw_config(const App& app, term::Frame& frame) {
    draw_framed(config_lines(app), " Configuration ", 66, 16, frame);
}

}  // namespace velquor::app

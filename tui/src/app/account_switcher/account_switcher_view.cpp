/*
 * Draws the account list as a framed popup with a help line at the bottom. The drawing function
 * asks for a height based on the number of accounts, works out how many rows fit inside the frame,
 * and has the line builder fill exactly that many. Accounts that do not fit are left out.
 */
#include "app/account_switcher/account_switcher_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/popup_parts.hpp"
#include "app/theme.hpp"
#include "term/popup.hpp"

namespace velquor::app {

using term::Color;
using term::Line;
using term::Span;
using term::Style;

std::vector<Line> account_switcher_lines(const App& app, std::size_t rows) {
    std::vector<Line> lines;
    // One row is reserved for the help line, so 18 rows show 17 accounts. Zero rows are handled
    // apart because rows - 1 would wrap.
    const std::size_t shown = rows > 0 ? std::min(app.state.accounts.size(), rows - 1) : 0;
    const auto current = app.state.current_account_id();
    for (std::size_t i = 0; i < shown; ++i) {
        const AccountInfo& account = app.state.accounts[i];
        const bool is_current = current == account.id;
        // An unknown paper flag reads LIVE, in line with the check made before switching.
        const std::string text =
            fmt::format("{}{} · {} · {}", is_current ? "● " : "  ", account.id,
                        account.account_code.value_or(account.id),
                        account.paper_money.value_or(false) ? "PAPER" : "LIVE");
        Style look = theme::white;
        if (i == app.switcher_index) {
            look = theme::badge(Color::Cyan);
        } else if (is_current) {
            look = theme::white_bold;
        }
        // The look belongs to the whole line, so a highlight spans the popup's width.
        lines.emplace_back(std::vector<Span>{Span(text)}, look);
    }
    if (rows > 0) {
        // Blank lines push the help to the last row.
        while (lines.size() < rows - 1) {
            lines.emplace_back();
        }
        lines.emplace_back(" ↑↓:select  Enter:switch  Esc:cancel", theme::gray);
    }
    return lines;
}

void draw_account_switcher(const App& app, term::Frame& frame) {
    const auto height =
        static_cast<std::uint16_t>(std::min<std::size_t>(app.state.accounts.size() + 4, 65535));
    const term::Rect area = term::centered_rect(frame.area(), 50, height);
    const std::size_t rows = area.height >= 2 ? area.height - 2 : 0;
    draw_framed(account_switcher_lines(app, rows), " Switch Account ", 50, height, frame);
}

}  // namespace velquor::app

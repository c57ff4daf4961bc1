/*
 * Draws the account switcher on the 120 × 40 test screen and compares its cells with the expected
 * text and styles. The fixture fills the state through an `Accounts` event and opens the switcher
 * by setting the mode. The test then sets `switcher_index` itself and draws again after each
 * change, since a screen is a picture of one moment.
 */
#include "app/account_switcher/account_switcher_view.hpp"

#include <gtest/gtest.h>

#include "popup_looks.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Color;
using term::Span;
using term::Style;

// On the 120 × 40 screen of `draw()`, the popup's first inner cell.
constexpr std::uint16_t kSwitchX = 36;  // 50 wide, 3 accounts + 4 high: box at (35, 16)
// The box is 3 + 4 = 7 high, so its top is at (40 − 7) / 2 = 16 and the first inner row is 17.
constexpr std::uint16_t kSwitchY = 17;
constexpr std::uint16_t kSwitchWidth = 48;

class SwitcherViewTest : public PopupViewsTest {
protected:
    SwitcherViewTest() {
        // L2 is given no account code, so its line shows the id in both places.
        app->state.apply(event::Accounts{{account("A1", true, std::string("DEMO-1")),
                                          account("L2", false), account("P3", true, "P-3")},
                                         account("A1", true, std::string("DEMO-1"))});
        app->mode = Mode::AccountSwitch;
    }

    // Each account line covers the popup's inner width in its style.
    static std::vector<Span> line(std::string text, Style style) {
        return {{padded(std::move(text), kSwitchWidth), style}};
    }
};

TEST_F(SwitcherViewTest, LinesMarkersAndStyles) {
    app->switcher_index = 1;
    auto screen = draw();
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY, line("● A1 · DEMO-1 · PAPER", white_bold)));
    EXPECT_TRUE(
        shows_spans(screen, kSwitchX, kSwitchY + 1, line("  L2 · L2 · LIVE", on(Color::Cyan))));
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY + 2, line("  P3 · P-3 · PAPER", white)));
    EXPECT_EQ(cells_text(screen, kSwitchX, kSwitchY + 3, kSwitchWidth), padded("", kSwitchWidth));
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY + 4,
                            {{" ↑↓:select  Enter:switch  Esc:cancel", gray}}));
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY - 1, {{" Switch Account ", plain}}));
    EXPECT_TRUE(shows_spans(screen, kSwitchX - 1, kSwitchY + 5, {{"└", Style{}.fg(Color::Cyan)}}));

    // With the selection on the current account, the cyan style replaces its white bold, and the ●
    // stays.
    app->switcher_index = 0;
    screen = draw();
    EXPECT_TRUE(
        shows_spans(screen, kSwitchX, kSwitchY, line("● A1 · DEMO-1 · PAPER", on(Color::Cyan))));
    EXPECT_TRUE(shows_spans(screen, kSwitchX, kSwitchY + 1, line("  L2 · L2 · LIVE", white)));
}

}  // namespace
}  // namespace velquor::app

/*
 * Draws the configuration popup on a whole screen and compares single rows, span by span, with the
 * expected text and style. Each test fills the form, sets the focused field where it matters,
 * calls draw() and then looks at cells relative to the popup's first inner cell. Both broker
 * layouts are covered, and so are the looks of focused and unfocused cells.
 */
#include "app/config_screen/config_view.hpp"

#include <gtest/gtest.h>

#include "popup_looks.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Color;
using term::Span;
using term::Style;

// On the 120 × 40 screen of `draw()`, the popup's first inner cell.
constexpr std::uint16_t kConfigX = 28;  // 66 wide, 16 high: box at (27, 12)
// The box is centred: (40 - 16) / 2 = 12 is its top border, so the content starts one row lower.
constexpr std::uint16_t kConfigY = 13;
// The 66 columns of the box less one border column on either side.
constexpr std::uint16_t kConfigWidth = 64;

// The mode is set before each test body runs, so draw() shows the popup without any key being
// pressed.
class ConfigViewTest : public PopupViewsTest {
protected:
    ConfigViewTest() { app->mode = Mode::ConfigEdit; }

    ConfigForm& form() { return app->config_form; }

    // The look of a value without the focus: white and filled with spaces to the 42 columns of a
    // value cell.
    static Span cell(const std::string& text) { return {padded(text, 42), white}; }
};

// Field 2 puts the cursor on the user name. "alice▌" takes 6 columns after the 12 of the label, so
// 46 plain columns remain up to the inner width of 64.
TEST_F(ConfigViewTest, DxTradeLayout) {
    form().base_url = "https://demo.example";
    form().username = "alice";
    form().password = "pä55";  // five bytes
    form().account = "ACC-1";
    form().field = 2;
    const auto screen = draw();
    // The index in this list is the row's distance from the first inner row, so blank rows must be
    // listed too.
    const std::vector<std::vector<Span>> rows = {
        {{padded("", kConfigWidth), plain}},
        {{"  Broker    ", gray},
         {" dxTrade ", on(Color::Cyan)},
         {" | ", dark_gray},
         {" IBKR ", dark_gray},
         {"   ←→/Space:toggle", gray}},
        {{padded("", kConfigWidth), plain}},
        {{"  URL       ", gray}, cell("https://demo.example")},
        {{"  Username  ", gray}, {"alice▌", cursor}, {padded("", 46), plain}},
        {{"  Password  ", gray}, cell("*****")},
        {{padded("", kConfigWidth), plain}},
        {{"  Account   ", gray}, cell("ACC-1"), {"  optional", dark_gray}},
        {{"  Allow live", gray},
         {" No  ", on(Color::Cyan)},
         {" | ", dark_gray},
         {" Yes ", dark_gray}},
        {{"  Debug log ", gray}, cell(""), {"  empty = ", dark_gray}},
        {{padded("", kConfigWidth), plain}},
        {{"  Tab:next field   Enter:save   Esc:cancel", gray}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(
            shows_spans(screen, kConfigX, static_cast<std::uint16_t>(kConfigY + i), rows[i]));
    }
    // The title sits in the top border, one row above the content. The bottom left corner is at
    // row 13 + 14 = 27, the last of the 16 rows that begin at 12.
    EXPECT_TRUE(shows_spans(screen, kConfigX, kConfigY - 1, {{" Configuration ", plain}}));
    EXPECT_TRUE(shows_spans(screen, kConfigX - 1, kConfigY + 14, {{"└", Style{}.fg(Color::Cyan)}}));
}

// The form's field is left at its default here, which is the broker row. Focus shows in the option
// that is not chosen: white in the focused row, dark gray elsewhere.
TEST_F(ConfigViewTest, IbkrLayoutWithTheBrokerRowFocused) {
    form().broker_type = BrokerType::Ibkr;
    form().gateway_address = "127.0.0.1:4002";
    form().client_id = "-5";
    form().password = "never shown";
    form().allow_live = true;
    form().message = "Gateway address is required";
    const auto screen = draw();
    // Each entry is a row offset with its spans. Row 5 is blank where the other layout has the
    // password.
    const std::vector<std::pair<int, std::vector<Span>>> rows = {
        {1,
         {{"  Broker    ", gray},
          {" dxTrade ", white},
          {" | ", dark_gray},
          {" IBKR ", on(Color::Cyan)}}},
        {3, {{"  Gateway   ", gray}, cell("127.0.0.1:4002")}},
        {4, {{"  Client ID ", gray}, cell("-5")}},
        {5, {{padded("", kConfigWidth), plain}}},
        {8,
         {{"  Allow live", gray},
          {" No  ", dark_gray},
          {" | ", dark_gray},
          {" Yes ", on(Color::Cyan)}}},
        {11, {{"  Gateway address is required", white_bold}}},
    };
    for (const auto& [row, spans] : rows) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(
            shows_spans(screen, kConfigX, static_cast<std::uint16_t>(kConfigY + row), spans));
    }
    // A password is set in the form, so a star anywhere would mean that its row was drawn in this
    // layout.
    EXPECT_EQ(find_text(screen, "*"), std::nullopt);
}

TEST_F(ConfigViewTest, FocusedCellsAndTheAllowLiveRow) {
    form().base_url = "https://bücher.example";  // 22 characters, 23 bytes
    form().account = "ACC-1";
    form().field = 6;
    auto screen = draw();
    EXPECT_TRUE(shows_spans(screen, kConfigX, kConfigY + 3,
                            {{"  URL       ", gray}, cell("https://bücher.example")}));
    // A focused value is not padded, so the suffix comes right after the cursor.
    EXPECT_TRUE(
        shows_spans(screen, kConfigX, kConfigY + 7,
                    {{"  Account   ", gray}, {"ACC-1▌", cursor}, {"  optional", dark_gray}}));

    form().field = 7;
    screen = draw();
    // With the focus on this row the option not chosen turns white, and the same option in the
    // broker row below goes back to dark gray.
    EXPECT_TRUE(shows_spans(screen, kConfigX, kConfigY + 8,
                            {{"  Allow live", gray},
                             {" No  ", on(Color::Cyan)},
                             {" | ", dark_gray},
                             {" Yes ", white}}));
    EXPECT_TRUE(shows_spans(screen, kConfigX, kConfigY + 1,
                            {{"  Broker    ", gray},
                             {" dxTrade ", on(Color::Cyan)},
                             {" | ", dark_gray},
                             {" IBKR ", dark_gray}}));

    // The cursor follows the stars, one star for each of the five letters.
    form().field = 3;
    form().password = "abcde";
    screen = draw();
    EXPECT_TRUE(
        shows_spans(screen, kConfigX, kConfigY + 5, {{"  Password  ", gray}, {"*****▌", cursor}}));
}

}  // namespace
}  // namespace velquor::app

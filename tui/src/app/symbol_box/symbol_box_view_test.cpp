/*
 * Draws the whole screen with the symbol box open and checks its cells: the frame and typed text,
 * the message line, the match columns with the picked row, and the fit on a small console. Each
 * test fills `app->symbol_box` by hand instead of pressing keys or running a search, then calls
 * `draw()` and reads the buffer it returns. Positions are absolute screen cells, so moving or
 * resizing the box shifts the constants below.
 */
#include "app/symbol_box/symbol_box_view.hpp"

#include <gtest/gtest.h>

#include "popup_looks.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Color;
using term::Span;
using term::Style;

// On the 120 × 40 screen of `draw()` the box is 60 × 12 at (30, 14).
constexpr std::uint16_t kBoxX = 31;
// First row inside the border, 14 + 1; `kBoxY - 1` is therefore the border row that carries the
// title.
constexpr std::uint16_t kBoxY = 15;
// 60 less one border column on each side.
constexpr std::uint16_t kBoxWidth = 58;
const Style picked_row = Style{}.fg(Color::White).bg(Color::Blue).bold();

SymbolMatch match(std::string name, std::string description, std::string exchange) {
    SymbolMatch m;
    m.name = std::move(name);
    m.description = std::move(description);
    m.exchange = std::move(exchange);
    return m;
}

class SymbolBoxViewTest : public PopupViewsTest {
  protected:
    // The box is opened by setting the mode directly, over a montage with default settings, so no
    // key handling takes part.
    SymbolBoxViewTest() {
        app->config.montage = MontageConfig{};
        app->mode = Mode::SymbolBox;
    }
};

TEST_F(SymbolBoxViewTest, FrameAndInputLine) {
    app->symbol_box.text = "MS";
    const auto screen = draw();
    EXPECT_TRUE(shows_spans(screen, 30, 14, {{"┌", Style{}.fg(Color::Cyan)}}));
    EXPECT_TRUE(shows_spans(screen, kBoxX, kBoxY - 1, {{" Symbol ", plain}}));
    // Bottom right corner: 60 columns from 30 end at 89, 12 rows from 14 end at 25.
    EXPECT_TRUE(shows_spans(screen, 30 + 59, 14 + 11, {{"┘", Style{}.fg(Color::Cyan)}}));
    EXPECT_TRUE(shows_spans(screen, kBoxX, kBoxY, {{"  ", plain}, {"MS▌", cursor}}));
    // Of the 10 inner rows, 0 holds the text and 1 the message; 2 to 9 are the eight match rows,
    // blank without matches.
    for (std::uint16_t row = 2; row < 10; ++row) {
        EXPECT_EQ(cells_text(screen, kBoxX, kBoxY + row, kBoxWidth), padded("", kBoxWidth));
    }
}

TEST_F(SymbolBoxViewTest, MessageLine) {
    const struct {
        const char* name;
        bool searching;
        bool answered;
        const char* message;
        Span shown;
    } cases[] = {
        {"keys while nothing is asked",
         false,
         false,
         "",
         {"  ↑↓:pick   Enter:choose   Esc:back", gray}},
        {"a search under way", true, false, "", {"  searching…", gray}},
        {"an answer without matches", false, true, "", {"  no matches", gray}},
        {"a failure",
         false,
         true,
         "Search error: HTTP error: search_symbol HTTP 503 busy",
         {"  Search error: HTTP error: search_symbol HTTP 503 busy", white_bold}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolBox& box = app->symbol_box;
        // The box is shared by all cases, so the receiver of the searching case must go before the
        // next one.
        box.answer_rx.reset();
        if (c.searching) {
            // Keeping the receiver is enough: `searching()` only asks whether one is there, so no
            // job has to run.
            box.answer_rx = make_channel<SearchAnswer>().second;
        }
        box.answered = c.answered;
        box.message = c.message;
        const auto screen = draw();
        EXPECT_TRUE(shows_spans(screen, kBoxX, kBoxY + 1, {c.shown}));
        // Compares the full inner width, so text left over behind the message fails too.
        EXPECT_EQ(cells_text(screen, kBoxX, kBoxY + 1, kBoxWidth),
                  padded(c.shown.content, kBoxWidth));
    }
}

TEST_F(SymbolBoxViewTest, MatchesInColumnsWithThePickHighlightedAcross) {
    SymbolBox& box = app->symbol_box;
    box.answered = true;
    box.matches = {match("MS", "Morgan Stanley", "NYSE"),
                   match("MSFT", "Microsoft Corporation", "NASDAQ"),
                   match("VERYLONGSYM", "A description far too long for the room it is given here",
                         "AN EXCHANGE NAME")};
    box.picked = 1;
    const auto screen = draw();
    // The columns fill the row exactly: 2 + 8 + 1 + 36 + 1 + 10 = 58.
    EXPECT_TRUE(shows_spans(screen, kBoxX, kBoxY + 2,
                            {{"  ", plain},
                             {"MS      ", white_bold},
                             {" ", plain},
                             {padded("Morgan Stanley", 36), gray},
                             {" ", plain},
                             {"NYSE      ", dark_gray}}));
    // The pick is one span in one style, gaps included: 48 cells up to the exchange, then its 10.
    EXPECT_TRUE(
        shows_spans(screen, kBoxX, kBoxY + 3,
                    {{padded("  MSFT     Microsoft Corporation", 48) + "NASDAQ    ", picked_row}}));
    // A name longer than 8 cells is kept whole and takes its room from the description: 11 + 33
    // equals the usual 8 + 36. The exchange is cut at 10.
    EXPECT_TRUE(shows_spans(screen, kBoxX, kBoxY + 4,
                            {{"  ", plain},
                             {"VERYLONGSYM", white_bold},
                             {" ", plain},
                             {"A description far too long for th", gray},
                             {" ", plain},
                             {"AN EXCHANG", dark_gray}}));
    EXPECT_EQ(cells_text(screen, kBoxX, kBoxY + 5, kBoxWidth), padded("", kBoxWidth));
}

TEST_F(SymbolBoxViewTest, WidthFollowsTheConsole) {
    // Centred: (40 - 36) / 2 = 2 and (20 - 12) / 2 = 4, which puts the last column at 37 and the
    // last row at 15.
    const auto narrow = draw(40, 20);  // 36 wide, 12 high, at (2, 4)
    EXPECT_EQ(cells_text(narrow, 2, 4, 1), "┌");
    EXPECT_EQ(cells_text(narrow, 36, 4, 2), "─┐");
    EXPECT_EQ(cells_text(narrow, 37, 15, 1), "┘");
}

}  // namespace
}  // namespace velquor::app

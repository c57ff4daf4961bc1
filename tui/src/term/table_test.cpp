/*
 * Checks column solving, drawing and scrolling of tables. Column positions are compared as plain
 * numbers, drawn tables against a buffer built by hand, and `TableState::scroll_into_view` through
 * a table of cases without any drawing. The drawing tests pass a state in where selection matters
 * and check that the selected index comes back unchanged.
 */
#include "term/table.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "term/buffer_assert.hpp"

namespace velquor::term {
namespace {

using C = Constraint;

const Style yellow_bold = Style{}.fg(Color::Yellow).bold();
const Style selection = Style{}.fg(Color::White).bg(Color::Blue).bold();

// Reduces each rectangle to its start and width, the two values that `columns` is meant to supply;
// its row and height are just placeholders.
std::vector<std::pair<std::uint16_t, std::uint16_t>> spans_of(const std::vector<Rect>& columns) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
    for (const Rect& r : columns) {
        out.emplace_back(r.x, r.width);
    }
    return out;
}

TEST(TermTable, PercentagesAreSharesOfTheWidthLessSeparators) {
    // Rounded down, the shares of 114 are 31, 17, 22, 25 and 17, two cells short. Those go to the
    // largest remainders, .92 and .8, giving 32 and 23. Each start is the previous start plus its
    // width plus 1, as in 1 + 32 + 1 = 34.
    const Table positions{.widths = {C::percentage(28), C::percentage(15), C::percentage(20),
                                     C::percentage(22), C::percentage(15)}};
    // Inner width 118 less 4 separators leaves 114 cells.
    EXPECT_EQ(spans_of(positions.columns(1, 118)),
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                  {1, 32}, {34, 17}, {52, 23}, {76, 25}, {102, 17}}));

    // With no widths the row's three cells set the column count: 11 less 2 separators is 9, or 3
    // each.
    const Table equal{.rows = {Row{.cells = {"a", "b", "c"}}}};
    EXPECT_EQ(spans_of(equal.columns(0, 11)),
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 3}, {4, 3}, {8, 3}}));
}

TEST(TermTable, DrawsHeaderRowsAndCutsCellsToTheirColumns) {
    Buffer buffer(Rect{0, 0, 22, 6});
    const Style green = Style{}.fg(Color::Green).bold();
    // Both 25% columns want 4.5 cells and the earlier one gets the odd cell. The columns therefore
    // start at 1, 11 and 17, and "190.25" is cut to 4 characters.
    const Table table{
        .rows = {Row{.cells = {"AAPL", Line("100.0", green), "190.25"}},
                 Row{.cells = {"BRK.B-LONGNAME", Line("-5.0", Style{}.fg(Color::Red)), "--"}}},
        .header = Row{.cells = {"Symbol", "Qty", "Cost"}, .style = yellow_bold},
        .widths = {C::percentage(50), C::percentage(25), C::percentage(25)},
        .block = Block{.title = Line(" Pos (2) ")},
    };
    table.render(buffer.area(), buffer);

    // Inner width 20 less 2 separators: 18 cells, shared 9 / 5 / 4 (largest remainder).
    Buffer expected = Buffer::with_lines({
        "┌ Pos (2) ───────────┐",
        "│Symbol    Qty   Cost│",
        "│AAPL      100.0 190.│",
        "│BRK.B-LON -5.0  --  │",
        "│                    │",
        "└────────────────────┘",
    });
    // The header style spans all 20 inner cells, separators included, whereas the cell styles
    // below cover just their text.
    expected.set_style(Rect{1, 1, 20, 1}, yellow_bold);
    expected.set_style(Rect{11, 2, 5, 1}, green);
    expected.set_style(Rect{11, 3, 4, 1}, Style{}.fg(Color::Red));
    EXPECT_TRUE(buffers_equal(buffer, expected));
}

TEST(TermTable, HighlightCoversTheSelectedRowOverItsCellStyles) {
    Buffer buffer(Rect{0, 0, 12, 3});
    // The columns and their separator use 9 of the 12 cells, so the highlight also has to reach
    // column 4 and the unused columns 9 to 11.
    const Table table{
        .rows = {Row{.cells = {"a", "1"}},
                 Row{.cells = {Line("b", Style{}.fg(Color::Cyan)),
                               Line("2", Style{}.fg(Color::Green))}},
                 Row{.cells = {"c", "3"}}},
        .widths = {C::length(4), C::length(4)},
        .highlight_style = selection,
    };
    TableState state{.selected = 1};
    table.render(buffer.area(), buffer, state);

    for (std::uint16_t x = 0; x < 12; ++x) {
        const Cell& cell = *buffer.cell(x, 1);
        EXPECT_EQ(cell.fg, Color::White) << "column " << x;
        EXPECT_EQ(cell.bg, Color::Blue) << "column " << x;
        EXPECT_TRUE(has_modifier(cell.modifiers, Modifier::Bold)) << "column " << x;
    }
    // The rows above and below the selected one must keep their default colours.
    EXPECT_TRUE(cell_is(buffer, 0, 0, "a", Style{}.fg(Color::Default).bg(Color::Default)));
    EXPECT_TRUE(cell_is(buffer, 5, 2, "3", Style{}.fg(Color::Default).bg(Color::Default)));
    EXPECT_EQ(buffer.cell(5, 1)->symbol, "2");
}

TEST(TermTable, ScrollsSoTheSelectedRowShowsAndWritesOnlyTheOffset) {
    Buffer buffer(Rect{0, 0, 6, 4});
    Table table{.header = Row{.cells = {"H"}}, .widths = {C::length(6)}};
    for (const char* name : {"r0", "r1", "r2", "r3", "r4", "r5"}) {
        table.rows.push_back(Row{.cells = {name}});
    }
    // The header leaves 3 of the 4 lines for rows. Showing row 4 last means an offset of 4 + 1 - 3
    // = 2, so r2 to r4 appear.
    TableState state{.selected = 4, .offset = 0};
    table.render(buffer.area(), buffer, state);

    EXPECT_EQ(state, (TableState{.selected = 4, .offset = 2}));
    EXPECT_EQ(buffer.lines(), (std::vector<std::string>{"H     ", "r2    ", "r3    ", "r4    "}));
}

// One call of `scroll_into_view`: the inputs, the offset going in and the offset expected
// afterwards.
struct ScrollCase {
    const char* name;
    std::size_t rows;
    std::size_t visible;
    std::optional<std::size_t> selected;
    std::size_t offset_before;
    std::size_t offset_after;
};

TEST(TermTableState, OffsetMovesTheLeastToShowTheSelection) {
    // Ten rows in a window of 3 allow offsets up to 7. Selection 20 counts as row 9 and gives 9 +
    // 1 - 3 = 7, and an offset of 8 without a selection is pulled back to 7. Zero room is treated
    // as one row, so selection 5 gives offset 5.
    const ScrollCase cases[] = {
        {"selection below the window", 10, 3, 5, 0, 3},
        {"selection above the window", 10, 3, 1, 4, 1},
        {"selection already shown", 10, 3, 4, 3, 3},
        {"selection past the end counts as the last row", 10, 3, 20, 0, 7},
        {"no selection: no empty rows while rows hide above", 10, 3, std::nullopt, 8, 7},
        {"no selection, offset kept", 10, 3, std::nullopt, 2, 2},
        {"fewer rows than room", 2, 5, std::nullopt, 1, 0},
        {"no rows", 0, 3, std::nullopt, 4, 0},
        {"no room still shows the selection first", 10, 0, 5, 0, 5},
    };
    for (const ScrollCase& c : cases) {
        TableState state{.selected = c.selected, .offset = c.offset_before};
        state.scroll_into_view(c.rows, c.visible);
        EXPECT_EQ(state.offset, c.offset_after) << c.name;
        // Even a selection past the end stays as the caller set it; the clamping is internal to
        // the calculation.
        EXPECT_EQ(state.selected, c.selected) << c.name;
    }
}

}  // namespace
}  // namespace velquor::term

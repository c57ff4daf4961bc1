// Whole screens at 160 × 48, as golden text and looks: a busy trading screen without the
// montage (as it has always been drawn) and with it.
#include "app/main_screen/main_view.hpp"

#include <gtest/gtest.h>

#include "golden_screen.hpp"
#include "montage_scene.hpp"
#include "screen_probe.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;

// Draws the main screen from a prepared scene and checks the result in two ways. Two tests compare
// a whole screen with a stored picture, so a shift of one cell or a changed colour counts. The
// other two search the drawn rows for titles, headings and key hints, which lets them cover many
// sizes or settings without a picture for each. They share one pattern: fill the scene, choose
// whether the montage is on, draw, then look. GoogleTest builds a new fixture object for each
// test, so a montage or status changed in one test does not carry over to the next.
class MainViewGoldenTest : public SceneFixture {};

// Never calls with_montage(), so it depends on the fixture starting with the montage off. The two
// tables then take the full 160 columns: Positions fills rows 6 to 21 and Orders rows 22 to 46,
// between the quote line on row 5 and the footer on row 47. A change to the shared drawing code
// that is meant only for the montage shows up here as a difference.
TEST_F(MainViewGoldenTest, WithoutTheMontageTheScreenIsAsItWas) {
    // The picture below depends on these exact values. For example, the Positions rows tie
    // quantity, basis and cost together: 100.0 × 180.25 gives 18025.00, and the short position
    // gives -50.0 × 410.00 = -20500.00. Changing the scene means changing both golden screens.
    fill_scene();
    // The three strings belong together: the text, a map with one letter per cell, and a legend
    // giving the colours and modifiers of each letter. The letters line up with the text, so the
    // nine leading a's cover " dxtrade " with its padding, black on cyan. Dots have no legend
    // entry and fill the blank areas. Text rows stop at their last visible character, while the
    // map rows run on to column 160. Moving a word therefore means editing the same columns in
    // both blocks.
    const GoldenScreen expected = golden_screen(R"(
 dxtrade   DEMO-1  PAPER   CONNECTED
┌──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┐
│  Equity 25925.00     BP 100000.00     Open P&L 925.00                                                                                                        │
│  Day RPL 0.00     Margin 4737.50                                                                                                                             │
└──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┘
  AAPL  Bid 189.58  Ask 189.61  Last 189.60  │  S-!:buy×1  S-@:buy×2  M-1:sell×1  M-2:sell×2  S-C:½close  S-X:close
┌ Positions (2) — Tab:switch ──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┐
│Symbol                                      Qty                     Cost                            Cost Basis                                                │
│AAPL                                        100.0                   18025.00                        180.25                             x:close                │
│MSFT                                        -50.0                   -20500.00                       410.00                             x:close                │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
└──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┘
┌ Orders (2) ──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┐
│Symbol          Side        Type       Qty        Limit        Fill         P&L           Status             Time                                             │
│AAPL            BUY         LIMIT      3.0        150.00       --                         WORKING            14:58:00                                         │
│MSFT            SELL        MARKET     50.0       --           410.00                     FILLED             14:31:05                                         │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
│                                                                                                                                                              │
└──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┘
 Connected to dxtrade   ↑↓/jk:select  Tab:focus  b:buy  s:sell  x:close/cancel  a:accounts  r:refresh  Esc:config  q:quit                    v0.9.360 (abc1234)
)",
                                                R"(
aaaaaaaaabbbbbbbbbbbbbbb..ccccccccccc...........................................................................................................................
dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd
ddddddddddeeeeeeeeddddddddeeeeeeeeeddddddddddddddffffff........................................................................................................d
dddddddddddffffddddddddddddeeeeeee.............................................................................................................................d
dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd
..eeee..ggggffffff..gggghhhhhh..gggggbbbbbb..gggiiiiiiiiiggiiiiiiiiiggiiiiiiiiiiggiiiiiiiiiiggiiiiiiiiiiggiiiiiiiii.............................................
i............................iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii
ijjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjji
ikkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkki
ieeee........................................hhhhh...................bbbbbbbbb.......................bbbbbb.............................ddddddd................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
i..............................................................................................................................................................i
iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii
d............ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd
djjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjd
dbbbb............fff.........bbbbb......bbb........bbbbbb.......bb.........................iiiiiii............bbbbbbbb.........................................d
ddddd............dddd........dddddd.....dddd.......dd...........dddddd.....................dddddd.............dddddddd.........................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
d..............................................................................................................................................................d
dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd
llllllllllllllllllllllddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd....................ggggggggggggggggggg
)",
                                                R"(
a fg=Black bg=Cyan mods=Bold
b fg=White bg=Default mods=None
c fg=Black bg=Green mods=Bold
d fg=Gray bg=Default mods=None
e fg=White bg=Default mods=Bold
f fg=Green bg=Default mods=Bold
g fg=DarkGray bg=Default mods=None
h fg=Red bg=Default mods=Bold
i fg=Cyan bg=Default mods=None
j fg=Yellow bg=Default mods=Bold
k fg=White bg=Blue mods=Bold
l fg=White bg=DarkGray mods=None
)");
    // The size has to agree with the picture, which holds 48 rows of 160 cells. Some looks are
    // checked only here and in the montage golden, such as the selected AAPL row, which is white
    // on blue over the full inner width, or the cyan border of Positions against the gray one of
    // Orders. The text alone would not show a change in these.
    EXPECT_TRUE(matches_golden(draw(160, 48), expected));
}

// Pins the layout with all the panels open. On row 6 the boxes are 71, 45 and 44 columns wide,
// which adds up to 160; lower down Orders takes 116 and the right-hand column keeps its 44. That
// column stacks 13 rows of book, 16 of tape and 12 of chart, together the same 41 rows as
// Positions (16) and Orders (25). The tape box thus crosses the line between the two tables, and a
// change to one panel's height moves its neighbours.
TEST_F(MainViewGoldenTest, MontageBesideTheTables) {
    // Turned on before the scene is filled, while the tests further down fill the scene first.
    // Both orders have to lead to a drawn watchlist of three symbols, so neither helper may undo
    // what the other has set up.
    with_montage();
    // The same scene as in the test without the montage, so the differences between the two
    // pictures come from the montage setting. Rows 0 to 5 are identical in both.
    fill_scene();
    // The legend letters are local to each picture. Here l is the bold cyan of the watchlist
    // symbols and p the footer's status look, whereas in the picture without the montage l is that
    // status look. Copying map rows from one golden to the other therefore needs the letters
    // translated. The watchlist also pins the case of a symbol with no last price: TSLA shows "--"
    // and +0.00, both in plain white rather than green or red.
    const GoldenScreen expected = golden_screen(R"(
 dxtrade   DEMO-1  PAPER   CONNECTED
┌──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┐
│  Equity 25925.00     BP 100000.00     Open P&L 925.00                                                                                                        │
│  Day RPL 0.00     Margin 4737.50                                                                                                                             │
└──────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┘
  AAPL  Bid 189.58  Ask 189.61  Last 189.60  │  S-!:buy×1  S-@:buy×2  M-1:sell×1  M-2:sell×2  S-C:½close  S-X:close
┌ Positions (2) — Tab:switch ─────────────────────────────────────────┐┌ Watchlist (3) ────────────────────────────┐┌ Level 2 AAPL ────────────────────────────┐
│Symbol             Qty        Cost          Cost Basis               ││Symbol   Bid      Ask      Last     Chg    ││     Bid   Size     │     Ask   Size      │
│AAPL               100.0      18025.00      180.25         x:close   ││AAPL     189.58   189.61   189.60   +0.13  ││  189.58    100 ▏   │  189.61    200 ▎    │
│MSFT               -50.0      -20500.00     410.00         x:close   ││MSFT     409.10   409.30   409.20   -0.80  ││  189.57    300 ▌   │  189.62    100 ▍    │
│                                                                     ││TSLA     250.10   250.30   --       +0.00  ││  189.56    200 ▋   │  189.63    400 ▊    │
│                                                                     ││                                           ││  189.55    500 █▎  │  189.64    300 █▏   │
│                                                                     ││                                           ││  189.54    400 █▊  │  189.65    700 ██   │
│                                                                     ││                                           ││  189.53    100 █▉  │  189.66    200 ██▏  │
│                                                                     ││                                           ││  189.52    800 ██▊ │  189.67    100 ██▎  │
│                                                                     ││                                           ││  189.51    200 ███ │  189.68    500 ██▉  │
│                                                                     ││                                           ││  189.50    300 ███▍│  189.69    300 ███▎ │
│                                                                     ││                                           ││  189.49    600 ████│  189.70    400 ███▋ │
│                                                                     ││                                           │└──────────────────────────────────────────┘
│                                                                     ││                                           │┌ Time & Sales ────────────────────────────┐
│                                                                     ││                                           ││Time         Price   Size Exch            │
└─────────────────────────────────────────────────────────────────────┘└───────────────────────────────────────────┘│15:00:00    189.60    150 N               │
┌ Orders (2) ──────────────────────────────────────────────────────────────────────────────────────────────────────┐│14:59:00    189.55    100 N               │
│Symbol      Side    Type    Qty     Limit    Fill     P&L       Status        Time                                ││14:58:00    189.49    250 Q               │
│AAPL        BUY     LIMIT   3.0     150.00   --                 WORKING       14:58:00                            ││14:57:00    189.47    200 N               │
│MSFT        SELL    MARKET  50.0    --       410.00             FILLED        14:31:05                            ││14:56:00    189.41    150 N               │
│                                                                                                                  ││14:55:00    189.44    100 Q               │
│                                                                                                                  ││14:54:00    189.50    250 N               │
│                                                                                                                  ││14:53:00    189.48    200 N               │
│                                                                                                                  ││14:52:00    189.47    150 Q               │
│                                                                                                                  ││14:51:00    189.46    100 N               │
│                                                                                                                  ││14:50:00    189.66    250 N               │
│                                                                                                                  ││14:49:00    189.82    200 Q               │
│                                                                                                                  ││14:48:00    189.90    150 N               │
│                                                                                                                  │└──────────────────────────────────────────┘
│                                                                                                                  │┌ Chart AAPL 30m ──────────────────────────┐
│                                                                                                                  ││                   ⢸⢆               189.90│
│                                                                                                                  ││                  ⢀⠇⠈⡆                    │
│                                                                                                                  ││     ⢰⡄           ⡸  ⢱                    │
│                                                                                                                  ││     ⡎⠘⡄         ⢠⠃   ⢇         ⡠         │
│                                                                                                                  ││    ⢸  ⢇      ⢀⠦⢄⠎    ⠘⡄ ⣀⢄   ⢀⠜          │
│                                                                                                                  ││⢱   ⡜  ⢸     ⢀⠇        ⠉⠉ ⠈⠢⠔⠊⠁           │
│                                                                                                                  ││⠸⡀⡦⡀⡇   ⡇    ⡜                            │
│                                                                                                                  ││ ⣷⠁⠈    ⠸⡀  ⢠⠃                            │
│                                                                                                                  ││ ⠁       ⢱  ⡎                             │
│                                                                                                                  ││          ⠣⡸                        189.05│
└──────────────────────────────────────────────────────────────────────────────────────────────────────────────────┘└──────────────────────────────────────────┘
 Connected to dxtrade   ↑↓/jk:select  Tab:focus  +/-:watchlist  b:buy  s:sell  x:close/cancel  a:accounts  r:refresh  Esc:config  q:quit     v0.9.360 (abc1234)
)",
                                                R"(
aaaaaaaaabbbbbbbbbbbbbbb..ccccccccccc...........................................................................................................................
dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd
ddddddddddeeeeeeeeddddddddeeeeeeeeeddddddddddddddffffff........................................................................................................d
dddddddddddffffddddddddddddeeeeeee.............................................................................................................................d
dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd
..eeee..ggggffffff..gggghhhhhh..gggggbbbbbb..gggiiiiiiiiiggiiiiiiiiiggiiiiiiiiiiggiiiiiiiiiiggiiiiiiiiiiggiiiiiiiii.............................................
i............................iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiid...............dddddddddddddddddddddddddddddd..............ddddddddddddddddddddddddddddd
ijjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjidjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjddjjjjjjjjjjjjjjj.....gjjjjjjjjjjjjjjj......d
ikkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkidllll.....mmmmmm...nnnnnn...mmmmmm...mmmmm..ddccccccccccccccc.m...gooooooooooooooo.n....d
ieeee...............hhhhh......bbbbbbbbb.....bbbbbb.........ddddddd...ideeee.....mmmmmm...nnnnnn...nnnnnn...nnnnn..ddmmmmmmmm.bbbbbb.m...gnnnnnnnn.bbbbbb.n....d
i.....................................................................ideeee.....mmmmmm...nnnnnn...bb.......bbbbb..ddmmmmmmmm.bbbbbb.m...gnnnnnnnn.bbbbbb.n....d
i.....................................................................id...........................................ddmmmmmmmm.bbbbbb.mm..gnnnnnnnn.bbbbbb.nn...d
i.....................................................................id...........................................ddmmmmmmmm.bbbbbb.mm..gnnnnnnnn.bbbbbb.nn...d
i.....................................................................id...........................................ddmmmmmmmm.bbbbbb.mm..gnnnnnnnn.bbbbbb.nnn..d
i.....................................................................id...........................................ddmmmmmmmm.bbbbbb.mmm.gnnnnnnnn.bbbbbb.nnn..d
i.....................................................................id...........................................ddmmmmmmmm.bbbbbb.mmm.gnnnnnnnn.bbbbbb.nnn..d
i.....................................................................id...........................................ddmmmmmmmm.bbbbbb.mmmmgnnnnnnnn.bbbbbb.nnnn.d
i.....................................................................id...........................................ddmmmmmmmm.bbbbbb.mmmmgnnnnnnnn.bbbbbb.nnnn.d
i.....................................................................id...........................................ddddddddddddddddddddddddddddddddddddddddddddd
i.....................................................................id...........................................dd..............ddddddddddddddddddddddddddddd
i.....................................................................id...........................................ddjjjjjjjjjjjjjjjjjjjjjjjjjjjjjj............d
iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiddddddddddddddddddddddddddddddddddddddddddddddmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm............d
d............ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm............d
djjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjddmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm............d
dbbbb........fff.....bbbbb...bbb.....bbbbbb...bb.................iiiiiii.......bbbbbbbb............................ddbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb............d
ddddd........dddd....dddddd..dddd....dd.......dddddd.............dddddd........dddddddd............................ddnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn............d
d..................................................................................................................ddnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn............d
d..................................................................................................................ddmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm............d
d..................................................................................................................ddmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm............d
d..................................................................................................................ddbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb............d
d..................................................................................................................ddnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn............d
d..................................................................................................................ddmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm............d
d..................................................................................................................ddmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm............d
d..................................................................................................................ddmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm............d
d..................................................................................................................ddddddddddddddddddddddddddddddddddddddddddddd
d..................................................................................................................dd................ddddddddddddddddddddddddddd
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.ddddddddd
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.........d
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.........d
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.........d
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.........d
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.........d
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.........d
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.........d
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.........d
d..................................................................................................................ddiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.ddddddddd
dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd
ppppppppppppppppppppppdddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd.....ggggggggggggggggggg
)",
                                                R"(
a fg=Black bg=Cyan mods=Bold
b fg=White bg=Default mods=None
c fg=Black bg=Green mods=Bold
d fg=Gray bg=Default mods=None
e fg=White bg=Default mods=Bold
f fg=Green bg=Default mods=Bold
g fg=DarkGray bg=Default mods=None
h fg=Red bg=Default mods=Bold
i fg=Cyan bg=Default mods=None
j fg=Yellow bg=Default mods=Bold
k fg=White bg=Blue mods=Bold
l fg=Cyan bg=Default mods=Bold
m fg=Green bg=Default mods=None
n fg=Red bg=Default mods=None
o fg=Black bg=Red mods=Bold
p fg=White bg=DarkGray mods=None
)");
    // Two derived values are worth checking by hand when this fails. The book's bars show size
    // summed from the best price down, on one scale for both sides: the bids total 3500, which
    // fills four cells or 32 eighths, so the second bid's 100 + 300 = 400 gives 3.7, drawn as four
    // eighths. The tape is coloured against 189.47, which is the last price 189.60 less its change
    // of 0.13: prints above it are green, those equal to it white and those below it red.
    EXPECT_TRUE(matches_golden(draw(160, 48), expected));
}

// One console size and the panels expected to be visible there. The cases are filled by position
// and the four flags are all bool, so swapping two fields here would still compile but silently
// change what the table means. For example, {160, 26, true, true, true, false} expects everything
// except the chart.
struct FoldCase {
    // Console columns. At a height of 40, going from 149 to 148 columns takes away book, tape and
    // chart together, because they share one column of the screen; the watchlist outlasts them and
    // is still there at 120 but gone at 104.
    std::uint16_t width;
    // Console rows. At a width of 160 the panels go one after another as the height shrinks: the
    // chart is gone at 26 and the tape at 18, and at 15 the book and the watchlist are gone as
    // well.
    std::uint16_t height;
    // Expected to be true in each case where one of the other panels is, since the watchlist is
    // the last to fold.
    bool watchlist;
    // Follows the tape and the chart when the width runs short, but outlives both when the height
    // does, as in the 160 × 18 case.
    bool book;
    // Differs from the book only at 160 × 18, where there is room for the book but not for the
    // tape below it.
    bool tape;
    // Expected only at 160 × 48 and 149 × 40; it is the first panel given up when the height
    // shrinks.
    bool chart;
};

// Panels fold away chart first, then tape, book and watchlist; the rows above the tables
// read as without the montage, and the tables keep every heading.
TEST_F(MainViewGoldenTest, PanelsFoldAwayOnSmallerConsoles) {
    // Filled once for all the sizes. The loop changes only the montage setting and the console
    // size, so the counts in the titles, two positions and three watched symbols, have to stay the
    // same from the first case to the last.
    fill_scene();
    // The pair 149 and 148 pins the exact column where the right-hand panels disappear. The other
    // sizes only bracket a limit: the watchlist's minimum width lies somewhere between 104 and
    // 120, and the chart's minimum height at 160 columns between 26 and 48. A limit moved inside
    // such a gap would not be noticed here, so add a case on each side of a limit that matters.
    const FoldCase cases[] = {
        {160, 48, true, true, true, true},     {149, 40, true, true, true, true},
        {148, 40, true, false, false, false},  {120, 40, true, false, false, false},
        {104, 40, false, false, false, false}, {160, 26, true, true, true, false},
        {160, 18, true, true, false, false},   {160, 15, false, false, false, false},
    };
    // Each round draws twice at the same size, first without and then with the montage, and uses
    // the first drawing as the reference for the rows that must not change.
    for (const FoldCase& c : cases) {
        // Adds the size to each failure message from this round, since the checks are the same for
        // all cases and would otherwise not tell which one failed. The trace ends with the loop
        // body. The 16-bit sizes print as numbers.
        SCOPED_TRACE(testing::Message() << c.width << "×" << c.height);
        // Needed from the second round on, because the round before left the montage switched on.
        // Without the reset, the reference drawing would contain the montage too, and the row
        // comparison below would compare two equal screens and prove nothing.
        app->config.montage.reset();
        // Drawn at the case's own size rather than taken from a stored picture, because the money
        // panel's border stretches with the width and a 160-column reference would not fit a
        // 104-column console.
        const auto plain = draw(c.width, c.height);
        // Called again in each round on the same app, so it has to be repeatable. If a second call
        // added its symbols to those already there, the title would no longer read " Watchlist (3)
        // " and the 149 × 40 case would fail.
        with_montage();
        const auto screen = draw(c.width, c.height);
        // Compares presence with the flag instead of just expecting the title, so a panel that
        // stays open on a small console fails as surely as one that is missing on a large one. The
        // spaces inside the quotes are the title's own padding in the border, and the count shows
        // that all three symbols were taken in.
        EXPECT_EQ(find_text(screen, " Watchlist (3) ").has_value(), c.watchlist);
        // The symbol in this title and in the chart's is the one on the quote line, AAPL, which is
        // also the selected position in the golden screens. A scene with another selection would
        // need other titles here.
        EXPECT_EQ(find_text(screen, " Level 2 AAPL ").has_value(), c.book);
        EXPECT_EQ(find_text(screen, " Time & Sales ").has_value(), c.tape);
        EXPECT_EQ(find_text(screen, " Chart AAPL 30m ").has_value(), c.chart);
        // Rows 0 to 5 are the header, the four rows of the money panel and the quote line; row 6
        // is where the tables start and where the montage may change things. The smallest case is
        // 15 rows high, so these six exist in each drawing.
        for (std::uint16_t row = 0; row < 6; ++row) {
            // Only the text is compared, not the colours; those are covered for 160 × 48 by the
            // two golden screens. The row number is added to the message because the trace above
            // gives only the console size.
            EXPECT_EQ(row_text(screen, row), row_text(plain, row)) << "row " << row;
        }
        // The title must appear complete, with the Tab hint, even where the watchlist and the book
        // take space beside it. In the 160 × 48 golden screen the box shrinks from 160 to 71
        // columns.
        EXPECT_TRUE(find_text(screen, " Positions (2) — Tab:switch "));
        // The last heading of the Positions table, so finding it shows that the narrower table was
        // not cut off on the right.
        EXPECT_TRUE(find_text(screen, "Cost Basis"));
        // Serves to locate the heading row of the Orders table, whose position depends on the
        // console height. "Side" suits this because it is a heading of Orders alone, while
        // "Symbol" and "Qty" also stand in Positions and would lead to the wrong row.
        const auto orders_heading = find_text(screen, "Side");
        // Has to be an ASSERT, because the next line reads the found position and an empty result
        // has none. It ends the whole test, so the remaining sizes are not tried, unlike with the
        // EXPECT checks around it.
        ASSERT_TRUE(orders_heading);
        // The row is read across the whole console, so where the right-hand column is open it also
        // holds a piece of the panel beside the table. At 160 × 48 that is the tape's 14:58:00
        // print.
        const std::string heading = row_text(screen, orders_heading->y);
        // The words are looked for one by one rather than as one string, because the gaps between
        // the columns change with the width: at 160 columns "Side" starts at column 17 without the
        // montage and at column 13 with it.
        for (const char* word :
             {"Symbol", "Type", "Qty", "Limit", "Fill", "P&L", "Status", "Time"}) {
            // Prints the missing word together with the row that was searched, so a failure shows
            // at once whether a heading was shortened or dropped.
            EXPECT_NE(heading.find(word), std::string::npos) << word << " in " << heading;
        }
    }
}

// Checks both states in one test, first without and then with the montage. The order matters, as
// with_montage() leaves it switched on and nothing here resets it.
TEST_F(MainViewGoldenTest, FooterNamesTheWatchlistKeysOnlyWithTheMontage) {
    fill_scene();
    // The footer puts the status text before the key hints, as in " Connected to dxtrade " in the
    // golden screens. With the status empty the hints begin at the left edge, which is what
    // starts_with needs. It also frees columns, so the longer list of hints has more room.
    app->status.clear();
    // Row 47 is the last of the 48 rows. Comparing only the start leaves out the version text at
    // the right end, so a new version does not touch this test. The exact sequence also shows that
    // no watchlist hint stands between "Tab:focus" and "b:buy".
    EXPECT_TRUE(
        row_text(draw(160, 48), 47)
            .starts_with(
                " ↑↓/jk:select  Tab:focus  b:buy  s:sell  x:close/cancel  a:accounts  r:refresh  "
                "Esc:config  q:quit "));
    // Only the setting changes between the two drawings; the scene and the empty status stay as
    // they are, so the extra hint can come only from the montage.
    with_montage();
    // The new hint sits between "Tab:focus" and "b:buy" and pushes the later ones to the right
    // without shortening them. The space after "q:quit" in the expected text makes sure that the
    // last hint ends there and does not run into what follows.
    EXPECT_TRUE(row_text(draw(160, 48), 47)
                    .starts_with(" ↑↓/jk:select  Tab:focus  +/-:watchlist  b:buy  s:sell  "
                                 "x:close/cancel  a:accounts  "
                                 "r:refresh  Esc:config  q:quit "));
}

}  // namespace
}  // namespace velquor::app

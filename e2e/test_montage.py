"""The montage of the real binary against dxtrade-sim at 160×48: with a [montage] table the
watchlist's prices move, the active symbol's book, prints and chart appear and follow the
watchlist keys; without the table the screen is the one it has always been."""

import os
import tempfile
import unittest

from screen_text import BOOK_LEVEL, BRAILLE, PRINT_ROW, quote_line, watchlist_row
from simulators import dxtrade_sim
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
WITH_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                            "with-keyring")
CONNECT_TIMEOUT = 60.0
WIDTH, HEIGHT = 160, 48

class MontageCase(unittest.TestCase):
    montage = ""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sim = dxtrade_sim(quote_interval_ms=200)
        self.config = os.path.join(self.folder.name, "config.toml")
        with open(self.config, "w") as f:
            f.write('[broker]\nbroker_type = "dxtrade"\n'
                    f'base_url = "http://127.0.0.1:{self.sim.port}"\n'
                    'username = "demo"\npassword = "demo-password"\n' + self.montage)

    def tearDown(self):
        self.sim.stop()
        self.folder.cleanup()

    def run_program(self):
        env = {"APPDATA": os.path.join(self.folder.name, "appdata")}
        return TuiSession([WITH_KEYRING, BINARY, "-c", self.config], env=env, width=WIDTH,
                          height=HEIGHT)

    @staticmethod
    def connect(tui):
        tui.wait_for("DISCONNECTED")
        tui.send("c")
        tui.wait_for("  CONNECTED", timeout=CONNECT_TIMEOUT)
        tui.wait_for("Positions (1)")


class WithMontage(MontageCase):
    montage = '[montage]\nwatchlist = ["MSFT", "TSLA", "NVDA"]\n'

    def test_watchlist_book_tape_and_chart(self):
        with self.run_program() as tui:
            self.connect(tui)
            # Connecting subscribes the watchlist's quotes: they arrive, then move.
            screen = tui.wait_until(
                lambda s: all(watchlist_row(s, sym) and watchlist_row(s, sym)[2] != "--"
                              for sym in ("MSFT", "TSLA", "NVDA")),
                "prices in every watchlist row")
            first = watchlist_row(screen, "MSFT")
            tui.wait_until(lambda s: watchlist_row(s, "MSFT") not in (None, first),
                           "a move of MSFT's prices")
            self.assertRegex(tui.screen(), r"│MSFT +[0-9.]+ +[0-9.]+ +[0-9.]+ +[-+][0-9]+\.[0-9]{2}")

            tui.send("Down")  # the AAPL position: its book, prints and chart come
            tui.wait_for("Level 2 AAPL")
            screen = tui.wait_until(lambda s: BOOK_LEVEL.search(s) and PRINT_ROW.search(s),
                                    "AAPL's book and prints", timeout=20)
            self.assertIn("Time & Sales", screen)
            screen = tui.wait_until(lambda s: BRAILLE.search(s), "AAPL's chart line")
            self.assertIn("Chart AAPL 30m", screen)

            # Tab twice: the watchlist has the focus; ↓ makes its first symbol active.
            tui.send("Tab", "Tab")
            tui.wait_for("Watchlist (3) — Tab:switch")
            tui.send("Down")
            tui.wait_for("Level 2 MSFT")
            screen = tui.wait_until(lambda s: quote_line(s, "MSFT"), "MSFT's quote line")
            tui.wait_until(lambda s: PRINT_ROW.search(s) and BOOK_LEVEL.search(s),
                           "MSFT's book and prints", timeout=20)

            tui.send("-")
            screen = tui.wait_for("Removed MSFT from the watchlist")
            self.assertIn("Watchlist (2) — Tab:switch", screen)
            self.assertIsNone(watchlist_row(screen, "MSFT"))
            tui.send("+")
            screen = tui.wait_for("Added MSFT to the watchlist")
            self.assertIn("Watchlist (3)", screen)
            self.assertIn("+/-:watchlist", screen.splitlines()[-1])
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


class WithoutMontage(MontageCase):
    def test_the_screen_is_as_before(self):
        with self.run_program() as tui:
            self.connect(tui)
            tui.send("Down")
            screen = tui.wait_until(lambda s: quote_line(s), "a quote line for AAPL")
            lines = screen.splitlines()
            positions = next(line for line in lines if line.startswith("┌ Positions (1)"))
            self.assertEqual(len(positions), WIDTH)
            self.assertTrue(positions.endswith("┐"))
            for absent in ("Watchlist", "Level 2", "Time & Sales", "Chart", "+/-:watchlist"):
                self.assertNotIn(absent, screen)
            self.assertFalse(BRAILLE.search(screen))
            tui.send("+")  # no command here without the montage
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()

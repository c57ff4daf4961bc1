"""The trading path of the real binary against tws-sim, where market orders fill at once and
positions follow only on the next poll: a flatten pressed twice, then twice again a moment
later, closes the position once and never reverses it; after an account switch a flatten
touches only the new account's positions."""

import os
import time
import unittest

from screen_text import table_rows
from simulators import TwsSimCase
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
# tws-sim's positions reach the program on the backend's 10 s poll: leave room for two.
POLL_WAIT = 25.0
FLATTEN = '[[hotkeys]]\nkey = "Shift+F"\naction = "flatten"\n'


def position_rows(screen, symbol):
    return [row for row in table_rows(screen, "Positions") if row.startswith("│" + symbol + " ")]


def quantity(row):
    return float(row.split()[1])


class TradingPath(TwsSimCase):
    def run_program(self, extra):
        with open(self.config, "a") as f:
            f.write(extra)
        return TuiSession([BINARY, "-c", self.config], env={"HOME": self.folder.name})

    def connect(self, tui):
        tui.wait_for("DISCONNECTED")
        tui.send("c")
        tui.wait_for("  CONNECTED")
        tui.wait_until(lambda s: position_rows(s, "AAPL"), "AAPL 100 in the positions")

    def test_a_repeated_flatten_closes_once_and_never_reverses(self):
        with self.run_program(FLATTEN) as tui:
            self.connect(tui)
            tui.send("F", "F")
            tui.wait_for("Flatten: 1 closing")
            # At once, before the poll has brought the position's change: a second close
            # would sell another 100.
            tui.send("F", "F")
            screen = tui.wait_until(lambda s: "Flatten: 0 closing" in s or "Nothing to" in s,
                                    "the second flatten's outcome")
            if position_rows(screen, "AAPL"):  # unless the poll came in between
                self.assertIn("1 skipped (AAPL still closing)", screen)

            tui.wait_until(lambda s: not position_rows(s, "AAPL"), "AAPL closed",
                           timeout=POLL_WAIT)
            tui.send("F")
            tui.wait_until(lambda s: "Nothing to flatten" in s or "to flatten 0 positions" in s,
                           "nothing left to close")
            time.sleep(11)  # one more poll: the position stays closed, not short
            self.assertEqual(position_rows(tui.screen(), "AAPL"), [])
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

    def test_after_a_switch_flatten_touches_only_the_new_account(self):
        with self.run_program("[account]\nallow_live = true\n" + FLATTEN) as tui:
            self.connect(tui)
            tui.send("a")
            tui.wait_for(" Switch Account ")
            tui.send("Down", "Enter")
            tui.wait_for("Switching to U222")
            screen = tui.wait_until(lambda s: position_rows(s, "MSFT"), "U222's MSFT position")
            self.assertEqual(position_rows(screen, "AAPL"), [])
            tui.send("F")
            tui.wait_for("to flatten 1 positions")
            tui.send("F")
            tui.wait_for("Flatten: 1 closing")
            tui.wait_until(lambda s: not position_rows(s, "MSFT"), "MSFT closed",
                           timeout=POLL_WAIT)

            tui.send("a")  # back to the first account: its AAPL is untouched
            tui.wait_for(" Switch Account ")
            tui.send("Up", "Enter")
            tui.wait_for("Switching to DU111")
            screen = tui.wait_until(lambda s: position_rows(s, "AAPL"), "DU111's AAPL again")
            self.assertEqual(quantity(position_rows(screen, "AAPL")[0]), 100)
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

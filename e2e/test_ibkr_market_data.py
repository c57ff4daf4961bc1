"""IBKR with market data and closing by market order, the real binary against tws-sim: the
quote line shows moving prices, a limit hotkey buys at the ask, a fill reaches the positions
at once, `x` closes a position, delayed-only data is marked DELAYED, and without the settings
the quote line stays empty and `x` answers the original error."""

import os
import re
import time
import unittest

from screen_text import quote_line, quote_price, table_rows
from simulators import TwsSimCase
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
SETTINGS = 'market_data = "live"\nclose_positions = true\n'


def active_line(screen):
    """The quote line of AAPL with or without prices, or None."""
    for line in screen.splitlines():
        if line.startswith("  AAPL  "):
            return line.split("│")[0].strip()
    return None


def aapl_quantity(screen):
    for row in table_rows(screen, "Positions"):
        if row.startswith("│AAPL "):
            return float(row.split()[1])
    return None


class IbkrMarketDataCase(TwsSimCase):
    broker_settings = SETTINGS

    def setUp(self):
        super().setUp()
        with open(self.config, "a") as f:  # still inside [broker]
            f.write(self.broker_settings)

    def run_program(self):
        return TuiSession([BINARY, "-c", self.config], env={"HOME": self.folder.name})

    def connect_and_select_aapl(self, tui):
        tui.wait_for("DISCONNECTED")
        tui.send("c")
        tui.wait_for("  CONNECTED")
        tui.wait_for("Positions (1)")
        tui.send("Down")  # the AAPL position becomes the active symbol


class IbkrLiveQuotes(IbkrMarketDataCase):
    def test_moving_quotes_hotkey_buy_fill_and_close(self):
        with self.run_program() as tui:
            self.connect_and_select_aapl(tui)
            screen = tui.wait_until(lambda s: quote_price(s, "Ask"), "a quote line for AAPL")
            first = quote_line(screen)
            self.assertNotIn("DELAYED", first)
            tui.wait_until(lambda s: quote_line(s) not in (None, first), "the quote moving",
                           timeout=10)

            ask = quote_price(tui.screen(), "Ask")
            tui.send("!")  # Shift+!: buy 1 at the ask
            status = re.compile(r"Buy AAPL ×1 @ ([0-9.]+) → \S")
            match = status.search(tui.wait_until(status.search, "the hotkey's status line"))
            self.assertLess(abs(float(match.group(1)) - ask), 0.5, f"{match.group(0)} vs {ask}")

            # A marketable limit fills at once; the positions follow without waiting for a poll.
            started = time.monotonic()
            tui.wait_until(lambda s: aapl_quantity(s) == 101, "AAPL 101 after the fill",
                           timeout=3)
            self.assertLess(time.monotonic() - started, 2.0)

            tui.send("x")
            tui.wait_for("Closing AAPL")
            started = time.monotonic()
            tui.wait_until(lambda s: aapl_quantity(s) in (None, 0), "AAPL closed", timeout=3)
            self.assertLess(time.monotonic() - started, 2.0)
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


class IbkrDelayedOnly(IbkrMarketDataCase):
    sim_switches = ("--market-data", "delayed-only")

    def test_delayed_data_is_marked(self):
        with self.run_program() as tui:
            self.connect_and_select_aapl(tui)
            screen = tui.wait_until(lambda s: "DELAYED" in (quote_line(s) or ""),
                                    "the DELAYED mark on the quote line")
            tui.wait_until(lambda s: quote_price(s, "Bid"), "delayed prices")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


class IbkrWithoutSettings(IbkrMarketDataCase):
    broker_settings = ""

    def test_quote_line_stays_empty_and_x_keeps_its_error(self):
        with self.run_program() as tui:
            self.connect_and_select_aapl(tui)
            tui.wait_until(lambda s: "no quote" in (active_line(s) or ""), "the empty quote line")
            time.sleep(1.5)  # several of the simulator's quote moves
            self.assertEqual(active_line(tui.screen()), "AAPL  no quote")
            tui.send("x")
            tui.wait_for("Use close_symbol_position for AAPL instead")
            self.assertEqual(aapl_quantity(tui.screen()), 100)
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()

"""The montage on IBKR, the real binary against tws-sim at 160×48: the watchlist's prices move,
the active symbol's SMART book, prints and chart appear, the symbol box finds a symbol through
TWS's matching symbols, and a STOP order goes out as a TWS stop that rests until the market
reaches it and then fills."""

import os
import time
import unittest

from order_popup import send_stop_order
from screen_text import BOOK_LEVEL, BRAILLE, PRINT_ROW, order_row, quote_price, watchlist_row
from simulators import TwsSimCase
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
STOP_BUY = r"│MSFT +BUY +STOP +1\.0 "
WIDTH, HEIGHT = 160, 48


class IbkrMontage(TwsSimCase):
    sim_commands = True

    def setUp(self):
        super().setUp()
        with open(self.config, "a") as f:  # still inside [broker]
            f.write('market_data = "live"\n\n[montage]\nwatchlist = ["MSFT", "TSLA"]\n')

    def run_program(self):
        return TuiSession([BINARY, "-c", self.config], env={"HOME": self.folder.name},
                          width=WIDTH, height=HEIGHT)

    def test_montage_panels_symbol_box_and_a_stop_order(self):
        with self.run_program() as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("  CONNECTED")
            tui.wait_for("Positions (1)")
            screen = tui.wait_until(
                lambda s: all(watchlist_row(s, sym) and watchlist_row(s, sym)[2] != "--"
                              for sym in ("MSFT", "TSLA")),
                "prices in every watchlist row")
            first = watchlist_row(screen, "MSFT")
            tui.wait_until(lambda s: watchlist_row(s, "MSFT") not in (None, first),
                           "a move of MSFT's prices", timeout=10)

            tui.send("Down")  # the AAPL position: its book, prints and chart come
            tui.wait_for("Level 2 AAPL")
            tui.wait_until(lambda s: BOOK_LEVEL.search(s) and PRINT_ROW.search(s),
                           "AAPL's book and prints", timeout=20)
            tui.wait_until(lambda s: BRAILLE.search(s), "AAPL's chart line")

            tui.type_text("/")
            tui.wait_for("┌ Symbol ")
            tui.type_text("ms")
            tui.wait_for("MICROSOFT CORP")
            tui.send("Enter")
            screen = tui.wait_until(lambda s: quote_price(s, "Ask", "MSFT"), "MSFT's quote line")
            tui.wait_for("Level 2 MSFT")
            tui.wait_until(lambda s: BOOK_LEVEL.search(s) and PRINT_ROW.search(s),
                           "MSFT's book and prints", timeout=20)

            ask = quote_price(tui.screen(), "Ask", "MSFT")
            stop = f"{ask + 20:.2f}"
            tui.send("b")
            self.assertIn("Symbol MSFT ", tui.wait_for(" Order Entry "))
            send_stop_order(tui, "1", stop)
            screen = tui.wait_until(lambda s: order_row(s, STOP_BUY) and " Order Entry " not in s,
                                    "the stop order in the orders table")
            self.assertIn("WORKING", order_row(screen, STOP_BUY))

            # Short of the stop the order rests; at the stop it triggers and fills.
            self.sim.command(f"price MSFT {float(stop) - 5:.2f}")
            time.sleep(2)
            self.assertIn("WORKING", order_row(tui.screen(), STOP_BUY) or "")
            self.sim.command(f"price MSFT {float(stop) + 0.05:.2f}")
            tui.wait_until(lambda s: "FILLED" in (order_row(s, STOP_BUY) or ""),
                           "the stop order filled")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()

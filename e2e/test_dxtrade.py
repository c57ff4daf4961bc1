"""The real binary against dxtrade-sim over plain HTTP: login with credentials migrated into a
private keyring, stream connect, money figures, moving quotes and an order from the popup that
fills."""

import os
import re
import tempfile
import unittest

from order_popup import price_field, send_order
from screen_text import order_row, quote_line, quote_price
from simulators import dxtrade_sim
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
WITH_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                            "with-keyring")
# Login, the first stream messages, the account switch and its drain: a quiet simulator
# makes the first read after ACCOUNTS wait out its whole read time-out.
CONNECT_TIMEOUT = 60.0

FILLED_BUY = r"│AAPL +BUY +LIMIT +5\.0 .*FILLED"



class DxTradeSession(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sim = dxtrade_sim()
        self.config = os.path.join(self.folder.name, "config.toml")
        # Plain-text credentials: start-up moves them into the private keyring.
        with open(self.config, "w") as f:
            f.write('[broker]\nbroker_type = "dxtrade"\n'
                    f'base_url = "http://127.0.0.1:{self.sim.port}"\n'
                    'username = "demo"\npassword = "demo-password"\n')

    def tearDown(self):
        self.sim.stop()
        self.folder.cleanup()

    def test_connect_quotes_and_order(self):
        env = {"APPDATA": os.path.join(self.folder.name, "appdata")}
        with TuiSession([WITH_KEYRING, BINARY, "-c", self.config], env=env) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            screen = tui.wait_for("  CONNECTED", timeout=CONNECT_TIMEOUT)
            self.assertIn(" dxtrade   DEMO-1001  PAPER  (3 accounts — a:switch)",
                          screen.splitlines()[0])
            tui.wait_for("Connected to dxtrade")
            # The simulator's figures for DEMO-1001 holding 100 AAPL bought at 180.25.
            screen = tui.wait_for("Equity 25925.00")
            self.assertIn("BP 100000.00", screen)
            self.assertIn("Open P&L 925.00", screen)
            self.assertIn("Margin 4737.50", screen)
            self.assertIn("Positions (1)", screen)
            self.assertRegex(screen, r"│AAPL +100\.0 +18025\.00 +180\.25 ")
            self.assertIsNone(quote_line(screen))

            tui.send("Down")  # the AAPL position becomes the active symbol
            first = quote_line(tui.wait_until(quote_line, "a quote line for AAPL"))
            tui.wait_until(lambda s: quote_line(s) not in (None, first),
                           f"a quote line different from {first!r}")

            tui.send("b")
            screen = tui.wait_for(" Order Entry ")
            ask = quote_price(screen, "Ask")
            self.assertIsNotNone(price_field(screen), screen)
            self.assertLess(abs(float(price_field(screen)) - ask), 1.0, screen)  # the ask, ±
            # A limit a dollar through the market, so that it trades however the quote moves.
            send_order(tui, "5", f"{ask + 1:.2f}")
            screen = tui.wait_until(
                lambda s: order_row(s, FILLED_BUY) and " Order Entry " not in s,
                "the new order filled in the orders table")
            self.assertIn("Orders (1)", screen)
            # Bought at the ask of the moment, below the limit.
            limit, fill = map(float, re.search(r"LIMIT +5\.0 +([0-9.]+) +([0-9.]+) ",
                                               order_row(screen, FILLED_BUY)).groups())
            self.assertLess(fill, limit)
            tui.wait_until(lambda s: re.search(r"│AAPL +105\.0 ", s),
                           "the position grown by the fill")

            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

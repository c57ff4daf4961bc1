"""The montage's symbol box and stop orders in the real binary against dxtrade-sim: `/`, a
search, a pick and Enter make MSFT the active symbol with its quote on the quote line; a STOP
order from the popup goes out with its stop price, rests while the market is short of it and
fills once the market reaches it."""

import os
import re
import tempfile
import time
import unittest

from order_popup import send_stop_order
from screen_text import order_row, quote_line, quote_price
from simulators import dxtrade_sim
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
WITH_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                            "with-keyring")
# Login, the first stream messages, the account switch and its drain.
CONNECT_TIMEOUT = 60.0
STOP_BUY = r"│MSFT +BUY +STOP\S* +1\.0 "


class MontageSymbols(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        # Slow quotes, so the market stays near where the test puts it.
        self.sim = dxtrade_sim(quote_interval_ms=1000, commands=True)
        self.home = os.path.join(self.folder.name, "home")
        os.makedirs(self.home)
        self.config = os.path.join(self.folder.name, "config.toml")
        with open(self.config, "w") as f:
            f.write('[broker]\nbroker_type = "dxtrade"\n'
                    f'base_url = "http://127.0.0.1:{self.sim.port}"\n'
                    'username = "demo"\npassword = "demo-password"\n'
                    '\n[montage]\n')

    def tearDown(self):
        self.sim.stop()
        self.folder.cleanup()

    def run_program(self):
        # The keyring wrapper sets its own HOME; ours keeps the data folder (and the captured
        # standard error) for the checks after the run.
        argv = [WITH_KEYRING, "env", f"HOME={self.home}", BINARY, "-c", self.config]
        return TuiSession(argv, env={"APPDATA": os.path.join(self.folder.name, "appdata")})

    def order_payloads(self):
        path = os.path.join(self.home, ".local", "share", "velquor", "stderr.log")
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line for line in f if "[order] payload: " in line]

    def choose_msft(self, tui):
        tui.type_text("/")
        tui.wait_for("┌ Symbol ")
        tui.type_text("ms")
        # The simulator answers MS first, then MSFT and MSTR.
        screen = tui.wait_for("Microsoft Corporation")
        self.assertLess(screen.index("Morgan Stanley"), screen.index("Microsoft Corporation"))
        tui.send("Down", "Enter")
        screen = tui.wait_until(lambda s: quote_price(s, "Ask", "MSFT"), "MSFT's quote line")
        self.assertNotIn("┌ Symbol ", screen)
        self.assertIsNone(quote_line(screen, "AAPL"))
        return quote_price(screen, "Ask", "MSFT")

    def test_symbol_box_then_a_stop_order(self):
        with self.run_program() as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("  CONNECTED", timeout=CONNECT_TIMEOUT)
            ask = self.choose_msft(tui)

            stop = f"{ask + 20:.2f}"
            tui.send("b")
            self.assertIn("Symbol MSFT ", tui.wait_for(" Order Entry "))
            send_stop_order(tui, "1", stop)
            screen = tui.wait_until(lambda s: order_row(s, STOP_BUY) and " Order Entry " not in s,
                                    "the stop order in the orders table")
            self.assertIn("WORKING", order_row(screen, STOP_BUY))
            payload = self.order_payloads()[-1]
            self.assertIn('"orderType":"STOP_MARKET"', payload)
            self.assertIn(f'"stopPrice":{float(stop)!r}', payload)
            self.assertNotIn("limitPrice", payload)

            # Short of the stop the order rests; at the stop it triggers and fills.
            self.sim.command(f"price MSFT {float(stop) - 5:.2f}")
            time.sleep(2)
            self.assertIn("WORKING", order_row(tui.screen(), STOP_BUY) or "")
            self.sim.command(f"price MSFT {float(stop) + 0.5:.2f}")
            tui.wait_until(lambda s: "FILLED" in (order_row(s, STOP_BUY) or ""),
                           "the stop order filled")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

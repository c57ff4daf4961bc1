"""The trader-safety extensions of the real binary: a [risk] table that blocks a fat-finger
order and raises the loss-limit badge, a flatten key that acts only on its second press, the
header's STREAM ENDED badge when the broker's stream dies, its STALE badge when the stream falls
silent, and reconnection when asked for."""

import os
import re
import tempfile
import time
import unittest

from order_popup import retype_price
from screen_text import order_row, quote_price, table_rows
from simulators import TwsSimCase, dxtrade_sim
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
WITH_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                            "with-keyring")
CONNECT_TIMEOUT = 60.0
FAT_FINGER = re.compile(r"Blocked: price 19\.00 is [0-9]+\.[0-9] % from ask [0-9.]+ \(band 5 %\)")
RESTING_BUY = r"│AAPL +BUY +LIMIT +3\.0 +181\.00 "


def header(screen):
    return screen.splitlines()[0]


def fat_finger_buy(tui):
    """Opens the buy popup on the active symbol and sends 5 at 19; returns the screen."""
    tui.send("b")
    tui.wait_for(" Order Entry ")
    tui.type_text("5")
    retype_price(tui, "19")
    tui.send("Enter")
    tui.wait_until(FAT_FINGER.search, "the price band's refusal in the popup")
    tui.send("Escape")
    return tui.wait_until(lambda s: " Order Entry " not in s, "the popup closed")


class DxTradeSafety(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        # Still quotes: the market moves only when the test says so.
        self.sim = dxtrade_sim(quote_interval_ms=0, commands=True)

    def tearDown(self):
        self.sim.stop()
        self.folder.cleanup()

    def run_program(self, extra=""):
        config = os.path.join(self.folder.name, "config.toml")
        with open(config, "w") as f:
            f.write('[broker]\nbroker_type = "dxtrade"\n'
                    f'base_url = "http://127.0.0.1:{self.sim.port}"\n'
                    'username = "demo"\npassword = "demo-password"\n' + extra)
        env = {"APPDATA": os.path.join(self.folder.name, "appdata"),
               "HOME": os.path.join(self.folder.name, "home")}
        return TuiSession([WITH_KEYRING, BINARY, "-c", config], env=env)

    def connect(self, tui):
        tui.wait_for("DISCONNECTED")
        tui.send("c")
        tui.wait_for("  CONNECTED", timeout=CONNECT_TIMEOUT)
        tui.wait_for("Positions (1)")
        tui.send("Down")  # AAPL, 100 bought at 180.25, becomes the active symbol
        tui.wait_until(lambda s: quote_price(s, "Ask"), "a quote line for AAPL")

    def test_risk_guard_loss_limit_and_flatten(self):
        with self.run_program('[risk]\nprice_band_pct = 5\ndaily_loss_limit = 500\n'
                              '[[hotkeys]]\nkey = "Shift+F"\naction = "flatten"\n') as tui:
            self.connect(tui)
            self.assertNotIn("LOSS LIMIT", header(tui.screen()))

            # 100 AAPL at 170 are 1025 down on their cost: past the 500 limit.
            self.sim.command("price AAPL 170")
            tui.wait_until(lambda s: "LOSS LIMIT" in header(s), "the loss-limit badge",
                           timeout=15)
            tui.send("b")
            tui.wait_for(" Order Entry ")
            tui.type_text("1")
            tui.send("Enter")
            tui.wait_for("Blocked: day P&L ")
            tui.send("Escape")
            self.sim.command("price AAPL 189.47")
            tui.wait_until(lambda s: "LOSS LIMIT" not in header(s), "the badge gone again",
                           timeout=15)

            screen = fat_finger_buy(tui)
            self.assertEqual(table_rows(screen, "Orders"), [], "nothing reached the server")

            tui.send("b")  # 181 is 4.5 % under the ask: inside the band, and it rests
            tui.wait_for(" Order Entry ")
            tui.type_text("3")
            retype_price(tui, "181")
            tui.send("Enter")
            tui.wait_for("Sent: ")
            tui.send("Escape")
            tui.wait_until(lambda s: "WORKING" in (order_row(s, RESTING_BUY) or ""),
                           "the resting order")

            tui.send("F")  # Shift+F, as the terminal sends it
            tui.wait_for("Press Shift+F again within 3 s to flatten 1 positions and cancel "
                         "1 orders")
            time.sleep(3.5)  # a single press does nothing, now or later
            screen = tui.screen()
            self.assertIn("WORKING", order_row(screen, RESTING_BUY))
            self.assertIn("Positions (1)", screen)

            tui.send("F", "F")  # asks, then acts
            tui.wait_for("Flatten: 1 closing, 1 cancelling")
            tui.wait_until(lambda s: "CANCEL" in (order_row(s, RESTING_BUY) or ""),
                           "the working order cancelled")
            tui.wait_until(lambda s: "Positions (0)" in s, "the position closed")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

    def test_stream_end_shows_and_reconnect_brings_it_back(self):
        with self.run_program() as tui:
            self.connect(tui)
            self.sim.command("close-streams 1001 maintenance")
            screen = tui.wait_for("STREAM ENDED")
            self.assertIn("  CONNECTED   STREAM ENDED", header(screen))
            tui.wait_for("Stream ended — server closed the stream (code=Away reason=maintenance);"
                         " press d, then c to reconnect")
            tui.send("d")
            screen = tui.wait_until(lambda s: header(s).endswith(" DISCONNECTED"),
                                    "disconnected")
            self.assertNotIn("STREAM ENDED", screen)
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

        with self.run_program("[tui]\nreconnect = true\n") as tui:
            self.connect(tui)
            self.sim.command("close-streams 1001 maintenance")
            tui.wait_for("Reconnecting in 1 s (attempt 1)")
            tui.wait_until(lambda s: "Connected to dxtrade" in s and "STREAM ENDED" not in s,
                           "connected again", timeout=CONNECT_TIMEOUT)
            tui.wait_for("Positions (1)")
            tui.send("Down")
            tui.wait_until(lambda s: quote_price(s, "Ask"), "a quote line again")
            self.sim.command("price AAPL 150")
            tui.wait_until(lambda s: quote_price(s, "Ask") == 150.01, "a fresh quote")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


    def test_disconnect_during_a_countdown_after_a_failed_attempt(self):
        with self.run_program("[tui]\nreconnect = true\n") as tui:
            self.connect(tui)
            self.sim.stop()  # the stream ends, and every attempt is refused
            tui.wait_for("Reconnecting in 1 s (attempt 1)")
            tui.wait_until(lambda s: re.search(r"Reconnecting in \d+ s \(attempt [2-9]\)", s),
                           "a countdown after a failed attempt", timeout=CONNECT_TIMEOUT)
            tui.send("d")
            screen = tui.wait_until(lambda s: header(s).endswith(" DISCONNECTED"),
                                    "disconnected")
            self.assertIn(" Disconnected ", screen)
            time.sleep(6)  # longer than the next two pauses
            screen = tui.screen()
            self.assertTrue(header(screen).endswith(" DISCONNECTED"), header(screen))
            self.assertIn(" Disconnected ", screen)
            self.assertNotIn("Reconnecting", screen)
            self.assertNotIn("Connecting", screen)
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

    def test_a_stalled_stream_shows_stale(self):
        with self.run_program() as tui:
            self.connect(tui)
            self.assertNotIn("STALE", header(tui.screen()))
            self.sim.command("stall-streams")  # silent, heartbeats too, connection kept open
            # The limit is 75 s without a message.
            screen = tui.wait_until(lambda s: "STALE" in header(s), "the STALE badge",
                                    timeout=120)
            self.assertIn("  CONNECTED   STALE", header(screen))
            tui.send("d")
            screen = tui.wait_until(lambda s: header(s).endswith(" DISCONNECTED"),
                                    "disconnected")
            self.assertNotIn("STALE", header(screen))
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


class IbkrSafety(TwsSimCase):
    sim_commands = True

    def test_fat_finger_blocked_and_lost_connection_shown(self):
        with open(self.config, "a") as f:
            f.write("[risk]\nmax_order_notional = 5000\n")
        with TuiSession([BINARY, "-c", self.config], env={"HOME": self.folder.name}) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("  CONNECTED")
            tui.wait_for("Positions (1)")
            tui.send("Down", "b")  # AAPL trades near 150; 15000 is two zeros too many
            tui.wait_for(" Order Entry ")
            tui.type_text("5")
            tui.send("Tab")
            tui.type_text("15000")
            tui.send("Enter")
            tui.wait_for("Blocked: notional 75000.00 exceeds 5000.00 (max order notional)")
            tui.send("Escape")
            time.sleep(1)
            self.assertIsNone(order_row(tui.screen(), r"│AAPL "), "nothing reached TWS")

            self.sim.command("drop")
            screen = tui.wait_for("STREAM ENDED")
            self.assertIn("  CONNECTED   STREAM ENDED", header(screen))
            tui.wait_for("Stream ended — TWS connection lost (")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

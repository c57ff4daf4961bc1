"""The main-screen keys of the real binary against dxtrade-sim: a default hotkey, cancelling a
working order placed from the popup, the account switcher, refresh, disconnect and quit;
afterwards the order journal holds the orders seen, and no file the program wrote leaks the
password, the session cookies or the CSRF token."""

import json
import os
import re
import sqlite3
import tempfile
import time
import unittest
import urllib.request

from order_popup import send_order
from screen_text import order_row, quote_price, table_rows
from simulators import dxtrade_sim
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
WITH_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                            "with-keyring")
# Login, the first stream messages, the account switch and its drain.
CONNECT_TIMEOUT = 60.0
USER = "demo"
PASSWORD = "pw-Kq7vX2-never-logged"
CSRF_TOKEN = "csrf9f3b2d71c04e4a8bb6e5d0c1a7f28e34"
COOKIE_WITH_VALUE = re.compile(rb"(JSESSIONID|DXTFID|DXPRE)=[0-9a-f]{8,}")


HOTKEY_BUY = r"│AAPL +BUY +LIMIT +2\.0 "
# Far below the market: it stays working until cancelled.
RESTING_BUY = r"│AAPL +BUY +LIMIT +3\.0 +150\.00 "


def device_cookie(port):
    """The DXTFID value the simulator hands every login (the same for the whole run)."""
    request = urllib.request.Request(
        f"http://127.0.0.1:{port}/api/auth/login", method="POST",
        data=json.dumps({"username": USER, "password": PASSWORD}).encode(),
        headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        for header in answer.headers.get_all("Set-Cookie") or []:
            name, _, rest = header.partition("=")
            if name.strip() == "DXTFID":
                return rest.split(";")[0]
    raise AssertionError("the simulator gave no DXTFID cookie")


def files_under(*roots):
    for root in roots:
        if os.path.isfile(root):
            yield root
        for folder, _, names in os.walk(root):
            for name in names:
                yield os.path.join(folder, name)


class DxTradeKeys(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        # Slow quotes: the hotkey's price is the ask on screen, give or take one move.
        self.sim = dxtrade_sim(user=USER, password=PASSWORD, quote_interval_ms=1000,
                               csrf_token=CSRF_TOKEN)
        self.home = os.path.join(self.folder.name, "home")
        os.makedirs(self.home)
        self.config = os.path.join(self.folder.name, "config.toml")
        self.debug_log = os.path.join(self.folder.name, "debug.log")
        # Plain-text credentials: start-up moves them into the private keyring.
        with open(self.config, "w") as f:
            f.write('[broker]\nbroker_type = "dxtrade"\n'
                    f'base_url = "http://127.0.0.1:{self.sim.port}"\n'
                    f'username = "{USER}"\npassword = "{PASSWORD}"\n')

    def tearDown(self):
        self.sim.stop()
        self.folder.cleanup()

    def run_program(self):
        # The keyring wrapper points HOME at its own throwaway folder; the program gets ours
        # so that its data folder outlives the run.
        argv = [WITH_KEYRING, "env", f"HOME={self.home}", BINARY, "-c", self.config,
                "--debug-log", self.debug_log]
        return TuiSession(argv, env={"APPDATA": os.path.join(self.folder.name, "appdata")})

    @staticmethod
    def first_account_rows(screen):
        return [row for row in (order_row(screen, HOTKEY_BUY), order_row(screen, RESTING_BUY))
                if row]

    def test_hotkey_cancel_switch_refresh_disconnect_quit(self):
        with self.run_program() as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("  CONNECTED", timeout=CONNECT_TIMEOUT)
            tui.wait_for("Positions (1)")
            tui.send("Down")  # the AAPL position becomes the active symbol
            screen = tui.wait_until(lambda s: quote_price(s, "Ask"), "a quote line for AAPL")
            ask = quote_price(screen, "Ask")

            tui.send("@")  # Shift+@: buy 2 at the ask
            status = re.compile(r"Buy AAPL ×2 @ ([0-9.]+) → \S")
            match = status.search(tui.wait_until(status.search, "the hotkey's status line"))
            hotkey_price = float(match.group(1))
            self.assertLess(abs(hotkey_price - ask), 1.0, f"{match.group(0)} against {ask}")
            tui.wait_until(lambda s: order_row(s, HOTKEY_BUY), "the hotkey's order")

            tui.send("b")
            tui.wait_for(" Order Entry ")
            send_order(tui, "3", "150")
            screen = tui.wait_until(
                lambda s: order_row(s, RESTING_BUY) and " Order Entry " not in s,
                "the resting order in the orders table")
            self.assertIn("WORKING", order_row(screen, RESTING_BUY))
            index = table_rows(screen, "Orders").index(order_row(screen, RESTING_BUY))

            tui.send("Tab")  # focus the orders table; its first row is selected
            tui.send(*["Down"] * index)
            tui.send("x")
            cancelling = re.compile(r"Cancelling (\S+)")
            screen = tui.wait_until(cancelling.search, "the Cancelling status")
            order_id = cancelling.search(screen).group(1)
            tui.wait_until(lambda s: "CANCEL" in (order_row(s, RESTING_BUY) or ""),
                           "the cancelled order")

            tui.send("a")
            tui.wait_for(" Switch Account ")
            tui.send("Down", "Down", "Enter")  # DEMO-1001 → DEMO-1002 → LIVE-2001
            tui.wait_for("Blocked: LIVE-2001 is a live account (enable allow_live to trade live)")
            tui.send("Up", "Enter")  # the other paper account
            tui.wait_for("Switching to DEMO-1002")
            tui.wait_until(lambda s: " DEMO-1002  PAPER" in s.splitlines()[0],
                           "DEMO-1002 in the header")
            # DEMO-1001's orders stay behind, on the next passes and after a refresh.
            for _ in range(10):
                self.assertEqual(self.first_account_rows(tui.screen()), [])
                time.sleep(0.2)

            tui.send("r")
            tui.wait_for("Refreshed")
            self.assertEqual(self.first_account_rows(tui.screen()), [])
            tui.send("d")
            tui.wait_for(" DISCONNECTED")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)
            self.assertEqual(tui.pane_flag("alternate_on"), "0")
            self.assertEqual(tui.pane_flag("cursor_flag"), "1")

        data = os.path.join(self.home, ".local", "share", "velquor")
        rows = []
        for _ in range(50):  # the journal may still be finishing its last batch
            with sqlite3.connect(os.path.join(data, "orders.db")) as db:
                rows = db.execute("SELECT instrument, side, quantity, limit_price, status "
                                  "FROM orders WHERE order_id = ? OR order_chain_id = ?",
                                  (order_id, order_id)).fetchall()
            if any("CANCEL" in (row[4] or "") for row in rows):
                break
            time.sleep(0.1)
        self.assertTrue(rows, f"order {order_id} is not in the journal")
        self.assertEqual({row[:4] for row in rows}, {("AAPL", "BUY", 3.0, 150.0)})
        statuses = {row[4] for row in rows}
        self.assertIn("WORKING", statuses)
        self.assertTrue(any("CANCEL" in (s or "") for s in statuses), statuses)
        with sqlite3.connect(os.path.join(data, "orders.db")) as db:
            hotkey_rows = db.execute("SELECT 1 FROM orders WHERE instrument = 'AAPL' AND "
                                     "side = 'BUY' AND quantity = 2 AND limit_price = ?",
                                     (hotkey_price,)).fetchall()
        self.assertTrue(hotkey_rows, "the hotkey's order is not in the journal")

        with open(self.config) as f:
            self.assertNotIn(PASSWORD, f.read(), "the password stayed in the configuration")
        self.assertTrue(os.path.getsize(self.debug_log) > 0, "the debug log is empty")
        secrets = [PASSWORD.encode(), CSRF_TOKEN.encode(), device_cookie(self.sim.port).encode()]
        written = list(files_under(data, self.debug_log, self.config))
        self.assertIn(os.path.join(data, "orders.db"), written)
        for path in written:
            with open(path, "rb") as f:
                content = f.read()
            for secret in secrets:
                self.assertNotIn(secret, content, f"{secret!r} is in {path}")
            self.assertIsNone(COOKIE_WITH_VALUE.search(content), f"a cookie value is in {path}")


if __name__ == "__main__":
    unittest.main(verbosity=2)

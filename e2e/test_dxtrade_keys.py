"""The main-screen keys of the real binary against dxtrade-sim: a default hotkey, cancelling a
working order, the account switcher, refresh, disconnect and quit; afterwards the order journal
holds the orders seen, and no file the program wrote leaks the password, the session cookies or
the CSRF token."""

import json
import os
import re
import sqlite3
import tempfile
import time
import unittest
import urllib.request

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


def quote_line(screen):
    """The quote line of the active symbol AAPL, or None."""
    for line in screen.splitlines():
        if line.startswith("  AAPL  Bid "):
            return line.split("│")[0].strip()
    return None


def order_row(screen, quantity):
    """The orders-table row of an AAPL limit buy of `quantity`, or None."""
    for line in screen.splitlines():
        if re.search(rf"│AAPL +BUY +LIMIT +{quantity}\.0 ", line):
            return line
    return None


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

    def test_hotkey_cancel_switch_refresh_disconnect_quit(self):
        with self.run_program() as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("  CONNECTED", timeout=CONNECT_TIMEOUT)
            tui.wait_for("Positions (1)")
            tui.send("Down")  # the AAPL position becomes the active symbol
            quote = quote_line(tui.wait_until(lambda s: "Ask " in (quote_line(s) or ""),
                                              "a quote line for AAPL"))
            ask = float(re.search(r"Ask ([0-9.]+)", quote).group(1))

            tui.send("@")  # Shift+@: buy 2 at the ask
            status = re.compile(r"Buy AAPL ×2 @ ([0-9.]+) → \S")
            match = status.search(tui.wait_until(status.search, "the hotkey's status line"))
            price = float(match.group(1))
            self.assertLess(abs(price - ask), 1.0, f"{match.group(0)} against {quote}")
            row = order_row(tui.wait_until(lambda s: order_row(s, 2), "the hotkey's order"), 2)
            self.assertIn("WORKING", row)

            tui.send("Tab")  # focus the orders table; its only row is selected
            tui.send("x")
            cancelling = re.compile(r"Cancelling (\S+)")
            screen = tui.wait_until(cancelling.search, "the Cancelling status")
            order_id = cancelling.search(screen).group(1)
            tui.wait_until(lambda s: "WORKING" not in (order_row(s, 2) or "WORKING"),
                           "the cancelled order leaving WORKING")
            screen = tui.screen()
            self.assertRegex(order_row(screen, 2) or "", "CANCEL", screen)

            tui.send("a")
            tui.wait_for(" Switch Account ")
            tui.send("Down", "Down", "Enter")  # DEMO-1001 → DEMO-1002 → LIVE-2001
            tui.wait_for("Blocked: LIVE-2001 is a live account (enable allow_live to trade live)")
            tui.send("Up", "Enter")  # the other paper account
            tui.wait_for("Switching to DEMO-1002")
            tui.wait_until(lambda s: " DEMO-1002  PAPER" in s.splitlines()[0],
                           "DEMO-1002 in the header")

            tui.send("r")
            tui.wait_for("Refreshed")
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
        self.assertEqual({row[:4] for row in rows}, {("AAPL", "BUY", 2.0, price)})
        statuses = {row[4] for row in rows}
        self.assertIn("WORKING", statuses)
        self.assertTrue(any("CANCEL" in (s or "") for s in statuses), statuses)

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

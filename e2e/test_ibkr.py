"""The real binary against tws-sim: connect, accounts, positions, orders from the popup (one
resting, one at a price the market reaches, which fills)."""

import os
import re
import sqlite3
import time
import unittest

from order_popup import send_order
from screen_text import order_row
from simulators import TwsSimCase
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]


class IbkrSession(TwsSimCase):
    def test_connect_trade_and_journal(self):
        env = {"HOME": self.folder.name}
        with TuiSession([BINARY, "-c", self.config], env=env) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            screen = tui.wait_for("  CONNECTED")  # the badge ends the line
            self.assertIn(" ibkr   DU111  PAPER  (2 accounts — a:switch)", screen.splitlines()[0])
            tui.wait_for("Connected to ibkr")
            screen = tui.wait_for("AAPL")
            self.assertIn("Positions (1)", screen)

            tui.send("Down", "b")
            tui.wait_for(" Order Entry ")
            send_order(tui, "5", "149.5")
            tui.wait_until(lambda s: "149.50" in s and " Order Entry " not in s,
                           "the new order in the orders table")

            # AAPL trades at 150.50 in the simulator: a buy limit at 151 fills at once.
            tui.send("b")
            tui.wait_for(" Order Entry ")
            send_order(tui, "2", "151")
            tui.wait_until(lambda s: order_row(s, r"│AAPL +BUY +LIMIT +2\.0 +151\.00 .*FILLED"),
                           "the marketable order filled")
            tui.wait_until(lambda s: re.search(r"│AAPL +102\.0 ", s),
                           "the position grown by the fill", timeout=30)

            tui.send("a")
            tui.wait_for(" Switch Account ")
            tui.send("Down", "Enter")  # the live account U222
            tui.wait_for("Blocked: U222 is a live account (enable allow_live to trade live)")
            tui.send("Escape")

            tui.send("d")
            tui.wait_for(" DISCONNECTED")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

        database = os.path.join(self.folder.name, ".local", "share", "velquor", "orders.db")
        rows = []
        for _ in range(50):  # the journal may still be finishing its last batch
            with sqlite3.connect(database) as db:
                rows = db.execute("SELECT instrument, side, limit_price, raw_json FROM orders "
                                  "WHERE limit_price = 149.5").fetchall()
            if rows:
                break
            time.sleep(0.1)
        self.assertTrue(rows, "the order placed from the popup is not in the journal")
        instrument, side, limit_price, raw_json = rows[-1]
        self.assertEqual((instrument, side), ("AAPL", "BUY"))
        self.assertIn('"limitPrice":149.5', raw_json)


if __name__ == "__main__":
    unittest.main(verbosity=2)

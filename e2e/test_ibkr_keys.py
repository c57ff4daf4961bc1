"""Main-screen keys of the real binary against tws-sim: cancelling a working order placed from
the popup, refresh, disconnect and quit; the journal keeps the cancelled order. A market order
shows no limit price, cancelling it once filled is an error, and after an account switch no
order of the first account is shown."""

import os
import re
import sqlite3
import time
import unittest

from order_popup import send_order
from screen_text import order_row, table_rows
from simulators import TwsSimCase
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]


ROW = r"│AAPL +BUY +LIMIT +5\.0 +149\.50 "
MARKET_ROW = r"│AAPL +BUY +MARKET +3\.0 +-- "


def journal_rows(folder, query, done):
    """The journal's answer to `query` once `done(rows)` holds (the last batch may still be on
    its way), or its last answer."""
    database = os.path.join(folder, ".local", "share", "velquor", "orders.db")
    rows = []
    for _ in range(50):
        with sqlite3.connect(database) as db:
            rows = db.execute(query).fetchall()
        if done(rows):
            break
        time.sleep(0.1)
    return rows


class IbkrKeys(TwsSimCase):
    def test_cancel_refresh_disconnect_quit(self):
        with TuiSession([BINARY, "-c", self.config], env={"HOME": self.folder.name}) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("  CONNECTED")
            tui.wait_for("Positions (1)")
            tui.send("Down", "b")  # a buy of AAPL from the popup
            tui.wait_for(" Order Entry ")
            send_order(tui, "5", "149.5")
            screen = tui.wait_until(lambda s: " Order Entry " not in s and order_row(s, ROW),
                                    "the new order in the orders table")
            self.assertIn("WORKING", order_row(screen, ROW))
            index = table_rows(screen, "Orders").index(order_row(screen, ROW))

            tui.send("Tab")  # focus the orders table; its first row is selected
            tui.send(*["Down"] * index)
            tui.send("x")
            cancelling = re.compile(r"Cancelling (\S+)")
            order_id = cancelling.search(
                tui.wait_until(cancelling.search, "the Cancelling status")).group(1)
            tui.wait_until(lambda s: "WORKING" not in (order_row(s, ROW) or "WORKING"),
                           "the cancelled order leaving WORKING")

            tui.send("r")
            tui.wait_for("Refreshed")
            tui.send("d")
            tui.wait_for(" DISCONNECTED")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)
            self.assertEqual(tui.pane_flag("alternate_on"), "0")

        database = os.path.join(self.folder.name, ".local", "share", "velquor", "orders.db")
        rows = []
        for _ in range(50):  # the journal may still be finishing its last batch
            with sqlite3.connect(database) as db:
                rows = db.execute("SELECT order_id, status FROM orders WHERE instrument = 'AAPL' "
                                  "AND side = 'BUY' AND limit_price = 149.5").fetchall()
            if len({status for _, status in rows}) > 1:
                break
            time.sleep(0.1)
        self.assertTrue(rows, "the AAPL order is not in the journal")
        self.assertGreater(len({status for _, status in rows}), 1,
                           f"the journal missed the cancellation of {order_id}: {rows}")

class IbkrSlowFillReports(TwsSimCase):
    # TWS reports fills 4 s late: an order that has just filled still shows as working.
    sim_switches = ("--fill-report-delay-ms", "4000")

    def test_market_order_refused_cancel_and_account_switch(self):
        with open(self.config, "a") as f:
            f.write("[account]\nallow_live = true\n")
        with TuiSession([BINARY, "-c", self.config], env={"HOME": self.folder.name}) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("  CONNECTED")
            tui.wait_for("Positions (1)")
            tui.send("Down", "b")
            tui.wait_for(" Order Entry ")
            send_order(tui, "5", "149.5")  # rests: AAPL trades at 150.50
            tui.wait_until(lambda s: order_row(s, ROW) and " Order Entry " not in s,
                           "the resting order")

            tui.send("b")
            tui.wait_for(" Order Entry ")
            tui.type_text("3")
            tui.send("Tab", "Tab", "Tab", "Space")  # Qty → Price → Side → Type: MARKET
            tui.send("Enter")
            tui.wait_for("Sent: ")
            tui.send("Escape")
            screen = tui.wait_until(lambda s: "WORKING" in (order_row(s, MARKET_ROW) or ""),
                                    "the market order, with no limit price")
            index = table_rows(screen, "Orders").index(order_row(screen, MARKET_ROW))

            tui.send("Tab")  # focus the orders table; its first row is selected
            tui.send(*["Down"] * index)
            tui.send("x")  # TWS has filled it already; its report is still on the way
            screen = tui.wait_for("Cancel error: ")
            self.assertIn("TWS error 10148", screen)
            self.assertNotIn("Cancelling ", screen)
            tui.wait_until(lambda s: "FILLED" in (order_row(s, MARKET_ROW) or ""),
                           "the late fill report")

            tui.send("a")
            tui.wait_for(" Switch Account ")
            tui.send("Down", "Enter")  # DU111 → U222
            tui.wait_for("Switching to U222")
            # The order stream and the open-order fetch still carry DU111's orders; none of
            # them comes back, neither on the next passes nor after a refresh.
            for _ in range(10):
                self.assertEqual(table_rows(tui.screen(), "Orders"), [])
                time.sleep(0.2)
            tui.send("r")
            tui.wait_for("Refreshed")
            self.assertEqual(table_rows(tui.screen(), "Orders"), [])
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

        rows = journal_rows(self.folder.name,
                            "SELECT limit_price, raw_json FROM orders WHERE instrument = 'AAPL' "
                            "AND order_type = 'MARKET' AND status = 'FILLED'", bool)
        self.assertTrue(rows, "the filled market order is not in the journal")
        for limit_price, raw_json in rows:
            self.assertIsNone(limit_price)
            self.assertIn('"limitPrice":null', raw_json)

if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Main-screen keys of the real binary against tws-sim: cancelling a working order placed from
the popup, refresh, disconnect and quit; the journal keeps the cancelled order."""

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


if __name__ == "__main__":
    unittest.main(verbosity=2)

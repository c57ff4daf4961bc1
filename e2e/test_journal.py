"""velquor-journal against the journal of a real session: the binary buys with a hotkey and
closes the position against dxtrade-sim; the tool then lists, exports (CSV and JSON) and sums
up that journal, and its realized P&L is the orders table's."""

import csv
import datetime
import io
import json
import os
import re
import subprocess
import tempfile
import unittest
import zoneinfo

from screen_text import order_row, quote_price
from simulators import dxtrade_sim
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
JOURNAL = os.environ["VELQUOR_JOURNAL_BINARY"]
WITH_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                            "with-keyring")
NEW_YORK = zoneinfo.ZoneInfo("America/New_York")
CLOSING = re.compile(r"│AAPL +SELL +MARKET +102\.0 +-- +[0-9.]+ +([+-][0-9]+\.[0-9]{2}) +FILLED")


class JournalTool(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sim = dxtrade_sim(quote_interval_ms=0)
        self.home = os.path.join(self.folder.name, "home")
        self.config = os.path.join(self.folder.name, "config.toml")
        with open(self.config, "w") as f:
            f.write('[broker]\nbroker_type = "dxtrade"\n'
                    f'base_url = "http://127.0.0.1:{self.sim.port}"\n'
                    'username = "demo"\npassword = "demo-password"\n')

    def tearDown(self):
        self.sim.stop()
        self.folder.cleanup()

    def journal(self, *args):
        db = os.path.join(self.home, ".local", "share", "velquor", "orders.db")
        done = subprocess.run([JOURNAL, "--db", db, *args], capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_list_export_and_summary_of_a_session(self):
        argv = [WITH_KEYRING, "env", f"HOME={self.home}", BINARY, "-c", self.config]
        with TuiSession(argv, env={"APPDATA": os.path.join(self.folder.name, "appdata")}) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("  CONNECTED", timeout=60)
            tui.wait_for("Positions (1)")
            tui.send("Down")
            tui.wait_until(lambda s: quote_price(s, "Ask"), "a quote line for AAPL")
            tui.send("@")  # buy 2 at the ask: an opening fill
            tui.wait_until(lambda s: order_row(s, r"│AAPL +BUY +LIMIT +2\.0 .*FILLED"),
                           "the opening fill")
            tui.send("X")  # close the position: a closing fill against those 2
            screen = tui.wait_until(CLOSING.search, "the closing fill with its realized P&L")
            table_pnl = float(CLOSING.search(screen).group(1))
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

        listed = self.journal("list").splitlines()
        self.assertTrue(listed[0].startswith("Logged (UTC)"))
        self.assertEqual(len(listed), 3, listed)  # the buy and the close, latest versions
        self.assertIn("MARKET", listed[1])

        rows = list(csv.DictReader(io.StringIO(self.journal("export", "--format", "csv",
                                                            "--all-versions"), newline="")))
        self.assertGreaterEqual(len(rows), 2)
        self.assertEqual({row["instrument"] for row in rows}, {"AAPL"})
        exported = json.loads(self.journal("export", "--format", "json"))
        self.assertEqual(sorted(r["side"] for r in exported), ["BUY", "SELL"])

        # The tool's day is the orders table's: the calendar day in New York.
        today = datetime.datetime.now(NEW_YORK).date().isoformat()
        summary = self.journal("summary", "--date", today).splitlines()
        self.assertEqual(summary[0], f"Day {today}")
        aapl = next(line for line in summary if line.startswith("AAPL"))
        self.assertEqual(float(aapl.split()[-1]), table_pnl, summary)
        self.assertEqual(aapl.split()[1], "2", "two fills")


if __name__ == "__main__":
    unittest.main(verbosity=2)

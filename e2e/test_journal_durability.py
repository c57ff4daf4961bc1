"""The order journal of a real session under stress. dxtrade-sim streams a burst of order
versions; velquor-tui is killed with SIGKILL while it journals them, or runs out of room for the
journal. The database left behind must be sound, hold only versions that were sent, in order,
and every version a reader saw committed; a kill leaves whole batches only, a full journal
leaves the session running. The files the program wrote are open to their owner only."""

import json
import os
import re
import signal
import sqlite3
import stat
import tempfile
import time
import unittest

from simulators import dxtrade_sim
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
WITH_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                            "with-keyring")
CONNECT_TIMEOUT = 60.0
ORDERS = 10  # orders in each ORDERS message: one journal batch
VERSIONS = 20000  # messages in the burst, far more than get written before the kill
KILL_AFTER = 3000  # rows a reader must have seen committed before the kill
COLUMNS = ("account_id", "order_id", "order_chain_id", "version", "instrument", "side",
           "order_type", "status", "final_status", "quantity", "limit_price", "average_price",
           "filled_quantity", "tif", "issue_time", "transaction_time")
# Each column and the member of the stored JSON it comes from.
JSON_MEMBER = {"account_id": "account", "order_id": "orderId", "order_chain_id": "orderChainId",
               "version": "version", "instrument": "instrument", "side": "side",
               "order_type": "type", "status": "status", "final_status": "finalStatus",
               "quantity": "quantity", "limit_price": "limitPrice",
               "average_price": "averagePrice", "filled_quantity": "filledQuantity",
               "tif": "tif", "issue_time": "issueTime", "transaction_time": "transactionTime"}


def sent_versions(count):
    """The first `count` (order id, version) pairs of the burst, in the order they were sent:
    message n carries version n of BURST-1 … BURST-{ORDERS}."""
    return [(f"BURST-{i}", version)
            for version in range(1, VERSIONS + 1) for i in range(1, ORDERS + 1)][:count]


def permissions(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class JournalDurability(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sim = dxtrade_sim(quote_interval_ms=0, commands=True)
        self.home = os.path.join(self.folder.name, "home")
        os.makedirs(self.home)
        self.data = os.path.join(self.home, ".local", "share", "velquor")
        self.db = os.path.join(self.data, "orders.db")
        self.debug_log = os.path.join(self.folder.name, "logs", "debug.log")
        self.config = os.path.join(self.folder.name, "config.toml")
        with open(self.config, "w") as f:
            f.write('[broker]\nbroker_type = "dxtrade"\n'
                    f'base_url = "http://127.0.0.1:{self.sim.port}"\n'
                    'username = "demo"\npassword = "demo-password"\n')

    def tearDown(self):
        self.sim.stop()
        self.folder.cleanup()

    def run_program(self, shell_setup):
        """velquor-tui on the simulator, started by `sh` after the commands `shell_setup`."""
        argv = ["sh", "-c", shell_setup + ' && exec "$@"', "sh", WITH_KEYRING, "env",
                f"HOME={self.home}", BINARY, "-c", self.config, "--debug-log", self.debug_log]
        return TuiSession(argv, env={"APPDATA": os.path.join(self.folder.name, "appdata")})

    def connect(self, tui):
        """Connects; returns the header line, which names the account."""
        tui.wait_for("DISCONNECTED")
        tui.send("c")
        header = tui.wait_for("  CONNECTED", timeout=CONNECT_TIMEOUT).splitlines()[0]
        tui.wait_for("Positions (1)")
        return header

    def debug_lines(self):
        try:
            with open(self.debug_log) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def watch_commits(self, done, what):
        """Reads the journal as another program would until `done(row counts seen)` holds.
        Returns every row count a read saw and the rows of the last read, as (order id,
        version) oldest first: a reader sees committed transactions only."""
        seen, last = [], []
        deadline = time.monotonic() + 120
        reader = None
        try:
            while not done(seen):
                if time.monotonic() > deadline:
                    raise AssertionError(f"{what} never happened; row counts {seen[-5:]}")
                try:
                    if reader is None:
                        reader = sqlite3.connect(f"file:{self.db}?mode=ro", uri=True,
                                                 isolation_level=None)
                    rows = reader.execute(
                        "SELECT order_id, version FROM orders ORDER BY id").fetchall()
                    if not seen or len(rows) != seen[-1]:
                        seen.append(len(rows))
                        last = rows
                except sqlite3.OperationalError:
                    pass  # not created yet, or busy for a moment
                time.sleep(0.01)
        finally:
            if reader is not None:
                reader.close()
        return seen, last

    def stored_rows(self):
        """The rows of the journal, oldest first, after its integrity check."""
        db = sqlite3.connect(self.db)
        try:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            return db.execute(f"SELECT logged_at, {', '.join(COLUMNS)}, raw_json "
                              "FROM orders ORDER BY id").fetchall()
        finally:
            db.close()

    def assert_rows_whole(self, rows, header):
        """Every row is one version as the simulator sent it: its columns and its stored JSON
        agree, and they say what was sent."""
        account = rows[0][1]
        self.assertIn(f" {account} ", header)
        for logged_at, *values, raw_json in rows:
            row = dict(zip(COLUMNS, values))
            with self.subTest(order=row["order_id"], version=row["version"]):
                self.assertRegex(logged_at, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
                stored = json.loads(raw_json)
                for column, member in JSON_MEMBER.items():
                    self.assertEqual(row[column], stored[member], column)
                self.assertEqual(
                    {k: row[k] for k in ("account_id", "order_chain_id", "instrument", "side",
                                         "order_type", "status", "final_status", "quantity",
                                         "limit_price")},
                    {"account_id": account, "order_chain_id": row["order_id"],
                     "instrument": "AAPL", "side": "BUY", "order_type": "LIMIT",
                     "status": "WORKING", "final_status": 0, "quantity": 100.0,
                     "limit_price": 100 + row["version"] / 100})

    def test_sigkill_during_a_burst_keeps_every_committed_version_whole(self):
        # A usual mask: without their own modes the files would be readable by everyone.
        with self.run_program("umask 022") as tui:
            header = self.connect(tui)
            pid = tui.program_pid(BINARY)
            self.sim.command(f"burst {ORDERS} {VERSIONS}")
            seen, committed = self.watch_commits(lambda seen: seen and seen[-1] >= KILL_AFTER,
                                                 f"{KILL_AFTER} rows in the journal")
            os.kill(pid, signal.SIGKILL)
            tui.wait_for_exit(timeout=30)

        # What the session wrote is private, the killed session's WAL and shared memory too
        # (checked before a connection of the test replays and removes them).
        for path in (self.db, self.db + "-wal", self.db + "-shm", self.debug_log,
                     os.path.join(self.data, "stderr.log")):
            self.assertEqual(oct(permissions(path)), oct(0o600), path)
        for folder in (os.path.join(self.home, ".local"), os.path.join(self.home, ".local", "share"),
                       self.data, os.path.dirname(self.debug_log)):
            self.assertEqual(oct(permissions(folder)), oct(0o700), folder)

        # Only whole batches ever became visible: transactions commit all their rows or none.
        self.assertEqual([count for count in seen if count % ORDERS], [], seen)
        rows = self.stored_rows()
        ids = [(row[2], row[4]) for row in rows]
        # Every version seen committed is there; what is there is what was sent, in order,
        # each order's versions from the first on, whole batches only.
        self.assertEqual(ids[:len(committed)], committed)
        self.assertEqual(len(rows) % ORDERS, 0, len(rows))
        self.assertEqual(ids, sent_versions(len(rows)))
        self.assert_rows_whole(rows, header)

    def test_a_full_journal_skips_rows_keeps_the_session_and_what_was_committed(self):
        # No file may grow past 256 KiB (ulimit -f counts 512-byte blocks): the journal's
        # write-ahead log is full after a few hundred rows, as on a full disk. The program
        # itself must not be stopped by the limit's signal.
        skipped = re.compile(r"^order journal: skipped \d+ of \d+ rows: .+$", re.MULTILINE)
        with self.run_program("ulimit -f 512") as tui:
            header = self.connect(tui)
            self.sim.command(f"burst {ORDERS} 2000")
            _, committed = self.watch_commits(lambda seen: skipped.search(self.debug_lines()),
                                              "a skipped-rows line in the debug log")
            # The session goes on: the stream still reaches the screen and keys still work.
            tui.wait_for("Orders (10)", timeout=30)
            tui.send("a")
            tui.wait_for(" Switch Account ")
            tui.send("Escape")
            tui.wait_until(lambda s: " Switch Account " not in s, "the account switcher closing")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(timeout=30), 0)

        rows = self.stored_rows()
        ids = [(row[2], row[4]) for row in rows]
        # Rows committed before the journal filled up stay; every row is a version that was
        # sent, each once and in the order sent.
        self.assertNotEqual(committed, [])
        self.assertEqual(ids[:len(committed)], committed)
        sent_at = {version: n for n, version in enumerate(sent_versions(ORDERS * 2000))}
        positions = [sent_at[version] for version in ids]
        self.assertEqual(positions, sorted(set(positions)))
        self.assertLess(len(rows), ORDERS * 2000)
        self.assert_rows_whole(rows, header)

if __name__ == "__main__":
    unittest.main(verbosity=2)

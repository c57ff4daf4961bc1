"""Faults in a real terminal: the broker goes away mid-session, or nothing listens at all. The
screen must stay up with the last state, keys must keep working and the program must exit
cleanly."""

import os
import tempfile
import unittest

from simulators import dxtrade_sim, tws_sim, unused_port
from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
WITH_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                            "with-keyring")
CONNECT_TIMEOUT = 60.0


class Faults(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.folder.name, "home")
        os.makedirs(self.home)
        self.config = os.path.join(self.folder.name, "config.toml")

    def tearDown(self):
        self.folder.cleanup()

    def write_config(self, text):
        with open(self.config, "w") as f:
            f.write(text)

    def ibkr_config(self, port):
        self.write_config('[broker]\nbroker_type = "ibkr"\nbase_url = ""\n'
                          f'gateway_address = "127.0.0.1:{port}"\n')

    def assert_quits_cleanly(self, tui):
        tui.send("q")
        self.assertEqual(tui.wait_for_exit(), 0)
        self.assertEqual(tui.pane_flag("alternate_on"), "0")

    def test_dxtrade_simulator_stops_mid_session(self):
        with dxtrade_sim() as sim:
            self.write_config('[broker]\nbroker_type = "dxtrade"\n'
                              f'base_url = "http://127.0.0.1:{sim.port}"\n'
                              'username = "demo"\npassword = "demo-password"\n')
            argv = [WITH_KEYRING, "env", f"HOME={self.home}", BINARY, "-c", self.config]
            env = {"APPDATA": os.path.join(self.folder.name, "appdata")}
            with TuiSession(argv, env=env) as tui:
                tui.wait_for("DISCONNECTED")
                tui.send("c")
                tui.wait_for("  CONNECTED", timeout=CONNECT_TIMEOUT)
                tui.wait_for("Equity 25925.00")
                sim.stop()
                # Keys still work and the last state stays on screen.
                tui.send("a")
                tui.wait_for(" Switch Account ")
                tui.send("Escape")
                screen = tui.wait_until(lambda s: " Switch Account " not in s,
                                        "the account switcher closing")
                self.assertIn("Equity 25925.00", screen)
                self.assertIn("Positions (1)", screen)
                self.assertRegex(screen, r"│AAPL +100\.0 ")
                tui.send("d")
                tui.wait_for(" DISCONNECTED")
                self.assert_quits_cleanly(tui)

    def test_dxtrade_nothing_listening(self):
        self.write_config('[broker]\nbroker_type = "dxtrade"\n'
                          f'base_url = "http://127.0.0.1:{unused_port()}"\n')
        with TuiSession([BINARY, "-c", self.config], env={"HOME": self.home}) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("Connection failed: ")
            tui.send("r")
            tui.wait_for("Not connected")
            self.assert_quits_cleanly(tui)

    def test_ibkr_nothing_listening(self):
        self.ibkr_config(unused_port())
        with TuiSession([BINARY, "-c", self.config], env={"HOME": self.home}) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            screen = tui.wait_for("Connection failed: ")
            self.assertIn("DISCONNECTED", screen.splitlines()[0])
            self.assert_quits_cleanly(tui)

    def test_tws_drops_then_reconnect_on_the_same_port(self):
        first = tws_sim()
        port = first.port
        try:
            self.ibkr_config(port)
            with TuiSession([BINARY, "-c", self.config], env={"HOME": self.home}) as tui:
                tui.wait_for("DISCONNECTED")
                tui.send("c")
                tui.wait_for("  CONNECTED")
                tui.wait_for("Positions (1)")
                first.stop()
                # The screen stays alive and answers keys.
                tui.send("d")
                screen = tui.wait_for(" DISCONNECTED")
                self.assertNotIn("  CONNECTED", screen.splitlines()[0])
                with tws_sim(port) as second:
                    self.assertEqual(second.port, port)
                    tui.send("c")
                    tui.wait_until(lambda s: s.splitlines()[0].rstrip().endswith("  CONNECTED"),
                                   "a second connection")
                    tui.wait_for("Positions (1)")
                    tui.send("d")
                    tui.wait_for(" DISCONNECTED")
                    self.assert_quits_cleanly(tui)
        finally:
            first.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)

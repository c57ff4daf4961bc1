"""Start-up, the main screen and a clean exit of the real binary in a terminal."""

import os
import subprocess
import tempfile
import unittest

from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]
QUIET = {"ASAN_OPTIONS": "detect_leaks=0"}


def run(*args, env=None):
    full_env = dict(os.environ)
    full_env.update(QUIET)
    full_env.update(env or {})
    return subprocess.run([BINARY, *args], capture_output=True, text=True, env=full_env,
                          timeout=30)


class CommandLine(unittest.TestCase):
    def test_version_and_help(self):
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout.strip(), r"^0\.9\.360 \([0-9a-f]+\)$")
        help_text = run("--help")
        self.assertEqual(help_text.returncode, 0)
        for expected in ("Velquor Trader TUI", "-c,--config CONFIG", "Path to config file",
                         "--debug-log DEBUG_LOG",
                         "Write debug logs to this file (overrides config tui.debug_log)"):
            self.assertIn(expected, help_text.stdout)

    def test_missing_config_names_the_path_twice_and_never_touches_the_screen(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "other.toml")
            result = run("-c", path)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr,
                             f"Config error: config error: Config file not found: {path}. "
                             f"Copy config.example.toml to {path}\n")
            self.assertEqual(result.stdout, "")  # no alternate screen, no escape sequences

    def test_no_appdata_and_no_config(self):
        env = {k: v for k, v in os.environ.items() if k != "APPDATA"}
        env.update(QUIET)
        result = subprocess.run([BINARY], capture_output=True, text=True, env=env, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         "Config error: config error: Cannot determine APPDATA directory\n")


class FullScreen(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.config = os.path.join(self.home.name, "config.toml")
        with open(self.config, "w") as f:
            f.write('[broker]\nbase_url = "https://127.0.0.1:9"\n')

    def tearDown(self):
        self.home.cleanup()

    def test_main_screen_then_q_restores_the_terminal(self):
        with TuiSession([BINARY, "-c", self.config], env={"HOME": self.home.name}) as tui:
            screen = tui.wait_for("DISCONNECTED")
            lines = screen.splitlines()
            self.assertTrue(lines[0].startswith(" dxTrade   press c to connect   DISCONNECTED"))
            self.assertIn("Equity --     BP --     Open P&L --", screen)
            self.assertIn("Positions (0)", screen)
            self.assertIn("Orders (0)", screen)
            self.assertTrue(lines[39].startswith(" c:connect  Esc:config  q:quit"), lines[39])
            self.assertRegex(lines[39], r"v0\.9\.360 \([0-9a-f]+\)\s*$")
            self.assertEqual(tui.pane_flag("alternate_on"), "1")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)
            self.assertEqual(tui.pane_flag("alternate_on"), "0")
            self.assertEqual(tui.pane_flag("cursor_flag"), "1")

    def test_connect_failure_is_shown_and_keys_still_work(self):
        with TuiSession([BINARY, "-c", self.config], env={"HOME": self.home.name}) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("c")
            tui.wait_for("Connection failed: ")
            tui.send("d")
            tui.wait_for(" Not connected ")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

    def test_resize_redraws_cleanly(self):
        with TuiSession([BINARY, "-c", self.config], env={"HOME": self.home.name}) as tui:
            tui.wait_for("DISCONNECTED")
            tui._tmux("resize-window", "-t", "0", "-x", "100", "-y", "30")
            screen = tui.wait_until(
                lambda text: text.splitlines()[-1:] and text.splitlines()[-1].rstrip().endswith(")")
                and len(text.splitlines()) == 30, "a redraw at 100x30")
            lines = screen.splitlines()
            # The version ends one cell before the right edge of the new width.
            self.assertEqual(len(lines[29].rstrip()), 99, lines[29])
            self.assertTrue(lines[29].startswith(" c:connect"), lines[29])
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

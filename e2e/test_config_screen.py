"""The configuration popup in a real terminal: edit, save, and what lands on disk."""

import os
import stat
import tempfile
import tomllib
import unittest

from tui_session import TuiSession

BINARY = os.environ["VELQUOR_TUI_BINARY"]


class ConfigurationPopup(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.app_data = os.path.join(self.folder.name, "appdata")
        self.started_with = os.path.join(self.folder.name, "started-with.toml")
        with open(self.started_with, "w") as f:
            f.write('[broker]\nbase_url = "https://dx.example"\n')

    def tearDown(self):
        self.folder.cleanup()

    @unittest.skipUnless(os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
                         "needs a Secret Service (run through scripts/with-keyring)")
    def test_save_writes_the_default_file_without_the_password(self):
        env = {"HOME": self.folder.name, "APPDATA": self.app_data}
        # A usual mask: without their own modes the file and its folders would be readable by
        # everyone.
        argv = ["sh", "-c", 'umask 022 && exec "$@"', "sh", BINARY, "-c", self.started_with]
        with TuiSession(argv, env=env) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("Escape")
            tui.wait_for(" Configuration ")
            tui.send("Tab", "Tab")  # Broker -> URL -> Username
            tui.type_text("trader")
            tui.send("Tab")
            tui.type_text("s3cret-pass")
            screen = tui.wait_for("***********")
            self.assertNotIn("s3cret-pass", screen)
            tui.send("Tab", "Tab", "Tab")  # Password -> Account -> Allow live -> Debug log
            tui.send("Enter")
            tui.wait_for(" Config saved ")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)

        saved = os.path.join(self.app_data, "velquor", "config.toml")
        with open(saved, "rb") as f:
            raw = f.read()
        self.assertNotIn(b"s3cret-pass", raw)
        self.assertNotIn(b"password", raw)
        config = tomllib.loads(raw.decode())
        self.assertEqual(config["broker"], {"broker_type": "dxtrade",
                                            "base_url": "https://dx.example"})
        self.assertEqual(config["account"], {"allow_live": False})
        self.assertEqual(oct(stat.S_IMODE(os.stat(saved).st_mode)), oct(0o600))
        for folder in (self.app_data, os.path.dirname(saved)):
            self.assertEqual(oct(stat.S_IMODE(os.stat(folder).st_mode)), oct(0o700), folder)
        # The file the program was started with is left alone.
        with open(self.started_with) as f:
            self.assertEqual(f.read(), '[broker]\nbase_url = "https://dx.example"\n')

    def test_escape_closes_without_saving(self):
        env = {"HOME": self.folder.name, "APPDATA": self.app_data}
        with TuiSession([BINARY, "-c", self.started_with], env=env) as tui:
            tui.wait_for("DISCONNECTED")
            tui.send("Escape")
            tui.wait_for("Tab:next field   Enter:save   Esc:cancel")
            tui.send("Escape")
            tui.wait_until(lambda screen: " Configuration " not in screen, "closing the popup")
            tui.send("q")
            self.assertEqual(tui.wait_for_exit(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.app_data, "velquor")))


if __name__ == "__main__":
    unittest.main(verbosity=2)

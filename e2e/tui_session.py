"""Drives the real velquor-tui binary in a private tmux server at a fixed size."""

import os
import shutil
import subprocess
import tempfile
import time
import uuid


class TuiSession:
    """One program run in its own tmux server (socket) so tests never meet each other."""

    def __init__(self, argv, env=None, width=120, height=40):
        self.socket = f"velquor-e2e-{uuid.uuid4().hex[:12]}"
        self.status_dir = tempfile.mkdtemp(prefix="velquor-e2e-")
        self.status_file = os.path.join(self.status_dir, "exit-status")
        self.width, self.height = width, height
        run_env = dict(os.environ)
        run_env.update(env or {})
        # Sanitizer builds must not turn third-party leaks at exit into a failing status.
        run_env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        command = " ".join(_quote(a) for a in argv)
        # The shell records the exit status, then keeps the pane open for inspection.
        script = f"{command}; echo $? > {_quote(self.status_file)}; sleep 600"
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height), "sh", "-c", script,
                   env=run_env)

    def _tmux(self, *args, env=None, check=True):
        return subprocess.run(["tmux", "-L", self.socket, *args], env=env, check=check,
                              capture_output=True, text=True)

    def send(self, *keys):
        """Sends tmux key names (e.g. "q", "Escape", "Enter", "Down")."""
        for key in keys:
            self._tmux("send-keys", "-t", "0", key)
            time.sleep(0.05)

    def type_text(self, text):
        self._tmux("send-keys", "-t", "0", "-l", text)
        time.sleep(0.05)

    def screen(self):
        return self._tmux("capture-pane", "-p", "-t", "0").stdout

    def pane_flag(self, name):
        return self._tmux("display-message", "-p", "-t", "0", f"#{{{name}}}").stdout.strip()

    def wait_until(self, predicate, what, timeout=10.0):
        """Waits until `predicate(screen)` holds; returns the screen (fails on time-out)."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} never happened; screen was:\n{screen}")
            time.sleep(0.1)

    def wait_for(self, text, timeout=10.0):
        """Waits until `text` is on screen; returns the screen (fails on time-out)."""
        return self.wait_until(lambda screen: text in screen, repr(text), timeout)

    def program_pid(self, binary, timeout=10.0):
        """The process id of `binary` running in the pane (a descendant of its shell)."""
        target = os.path.realpath(binary)
        root = int(self._tmux("display-message", "-p", "-t", "0", "#{pane_pid}").stdout)
        deadline = time.monotonic() + timeout
        while True:
            for pid in _descendants(root):
                try:
                    if os.path.realpath(f"/proc/{pid}/exe") == target:
                        return pid
                except OSError:
                    pass
            if time.monotonic() > deadline:
                raise AssertionError(f"{binary} is not running in the pane")
            time.sleep(0.1)

    def _exit_status(self):
        try:
            with open(self.status_file) as f:
                return f.read().strip()
        except FileNotFoundError:
            return ""

    def wait_for_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not self._exit_status():
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not exit; screen was:\n{self.screen()}")
            time.sleep(0.1)
        return int(self._exit_status())

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.status_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _quote(text):
    return "'" + str(text).replace("'", "'\\''") + "'"


def _descendants(root):
    """Every process below `root`, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                # The command name may hold spaces and brackets: the fields follow its last ")".
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, waiting = [], [root]
    while waiting:
        for child in children.get(waiting.pop(), []):
            found.append(child)
            waiting.append(child)
    return found

"""Starts a simulated broker program on a free loopback port for one test."""

import os
import socket
import subprocess
import tempfile
import time
import unittest


class Simulator:
    """A simulator program that prints its port on its first line of output."""

    def __init__(self, argv, commands=False):
        """With `commands`, the simulator reads control commands from its standard input."""
        if commands:
            argv = [*argv, "--commands"]
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.PIPE if commands else None, text=True)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            self.stop()
            raise AssertionError(f"{argv[0]} did not report a port: {line!r}")
        self.port = int(line)

    def command(self, line):
        """Sends one control command ("price AAPL 170", "close-streams 1001 maintenance",
        "drop")."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream:
                stream.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def tws_sim(port=0, *switches, commands=False):
    """tws-sim on `port` (0: a free one), with its fault `switches` ("--read-only", ...)."""
    return Simulator([os.environ["VELQUOR_TWS_SIM"], "--port", str(port), *switches],
                     commands=commands)


def dxtrade_sim(user="demo", password="demo-password", quote_interval_ms=200, csrf_token=None,
                commands=False):
    """dxtrade-sim over plain HTTP; its quotes move every `quote_interval_ms` (0: never)."""
    argv = [os.environ["VELQUOR_DXTRADE_SIM"], "--port", "0", "--user", user,
            "--password", password, "--quote-interval-ms", str(quote_interval_ms)]
    if csrf_token:
        argv += ["--csrf-token", csrf_token]
    return Simulator(argv, commands=commands)


def unused_port():
    """A loopback port that nothing listens on (bound once, then released)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class TwsSimCase(unittest.TestCase):
    """A test case with a running tws-sim, a throwaway folder and a configuration for it."""

    sim_switches = ()
    sim_commands = False

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sim = tws_sim(0, *self.sim_switches, commands=self.sim_commands)
        self.config = os.path.join(self.folder.name, "config.toml")
        with open(self.config, "w") as f:
            f.write('[broker]\nbroker_type = "ibkr"\nbase_url = ""\n'
                    f'gateway_address = "127.0.0.1:{self.sim.port}"\n')

    def tearDown(self):
        self.sim.stop()
        self.folder.cleanup()

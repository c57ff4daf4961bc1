#!/usr/bin/env python3
"""Bytes the real binary writes to its terminal per refresh, against the simulators.

Runs velquor-tui under a pseudo-terminal (120x40, TERM=xterm-256color), connects, then
counts the bytes it writes while nothing changes (tws-sim with its P&L timer off), while
tws-sim moves the account's P&L once a second, and while dxtrade-sim moves the quote of the
selected position once a second (its periodic account figures off). With the montage
(160x48, a `[montage]` table) dxtrade-sim keeps its quotes still and changes the selected
position's book and trades a few prints ten times a second; the program's own trace lines
(VELQUOR_DEBUG, in its standard-error file) count the book updates and prints that arrived.
The DXtrade runs need a credential store: run the script through scripts/with-keyring.

    scripts/with-keyring python3 bench/terminal_output.py --build build/release [--seconds 5]
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time


def start_sim(binary, pnl_interval_ms):
    process = subprocess.Popen([binary, "--port", "0", "--pnl-interval-ms", str(pnl_interval_ms)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return process, int(process.stdout.readline())


def read_for(fd, seconds):
    """All bytes the program writes during `seconds`."""
    out = b""
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                out += os.read(fd, 65536)
            except OSError:
                break
    return out


def wait_for(fd, text, seconds=20):
    seen = b""
    deadline = time.monotonic() + seconds
    while text not in seen:
        if time.monotonic() > deadline:
            raise SystemExit(f"never saw {text!r}")
        seen += read_for(fd, 0.2)


def start_dxtrade_sim(binary, quote_interval_ms, market_data_interval_ms=250):
    # No periodic account figures: they follow the moving price, and only the quote is counted.
    process = subprocess.Popen([binary, "--port", "0", "--user", "demo", "--password",
                                "demo-password", "--quote-interval-ms", str(quote_interval_ms),
                                "--market-data-interval-ms", str(market_data_interval_ms),
                                "--metrics-interval-ms", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return process, int(process.stdout.readline())


def traced(folder, kind):
    """How many "[state] {kind}" trace lines the program has written so far."""
    path = os.path.join(folder, ".local/share/velquor/stderr.log")
    try:
        with open(path, errors="replace") as f:
            return sum(1 for line in f if f"[state] {kind} " in line)
    except FileNotFoundError:
        return 0


def measure(build, pnl_interval_ms, seconds, refresh_ms=100, dxtrade=False, montage=False):
    """Bytes written during `seconds` and, with the montage, the book updates and prints that
    arrived meanwhile."""
    folder = tempfile.mkdtemp(prefix="velquor-bench-")
    config = os.path.join(folder, "config.toml")
    columns, rows = (160, 48) if montage else (120, 40)
    extra = ""
    if montage:
        sim, port = start_dxtrade_sim(os.path.join(build, "sim/dxtrade/dxtrade-sim"), 0, 100)
        broker = (f'base_url = "http://127.0.0.1:{port}"\n'
                  'username = "demo"\npassword = "demo-password"\n')
        extra = "[montage]\nwatchlist = []\n"
    elif dxtrade:
        sim, port = start_dxtrade_sim(os.path.join(build, "sim/dxtrade/dxtrade-sim"), 1000)
        broker = (f'base_url = "http://127.0.0.1:{port}"\n'
                  'username = "demo"\npassword = "demo-password"\n')
    else:
        sim, port = start_sim(os.path.join(build, "sim/tws/tws-sim"), pnl_interval_ms)
        broker = f'broker_type = "ibkr"\nbase_url = ""\ngateway_address = "127.0.0.1:{port}"\n'
    with open(config, "w") as f:
        f.write(f"[broker]\n{broker}[tui]\nrefresh_ms = {refresh_ms}\n{extra}")
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update({"TERM": "xterm-256color", "HOME": folder})
        if montage:
            os.environ["VELQUOR_DEBUG"] = "1"
        os.execv(os.path.join(build, "tui/velquor-tui"), ["velquor-tui", "-c", config])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    try:
        wait_for(fd, b"DISCONNECTED")
        os.write(fd, b"c")
        wait_for(fd, b" CONNECTED ", seconds=60)  # curses sends only changed cells
        read_for(fd, 1.5)  # let the connect's own redraws settle
        if dxtrade or montage:
            # Select the first position: its quote line (and with the montage its book, prints
            # and chart) starts moving.
            os.write(fd, b"j")
            read_for(fd, 2.0)
        books, prints = traced(folder, "DEPTH"), traced(folder, "TIME_AND_SALE")
        written = read_for(fd, seconds)
        books, prints = traced(folder, "DEPTH") - books, traced(folder, "TIME_AND_SALE") - prints
        os.write(fd, b"q")
        read_for(fd, 1.0)
    finally:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        sim.terminate()
        sim.wait()
        shutil.rmtree(folder, ignore_errors=True)
    refreshes = seconds * 1000 / refresh_ms
    if montage:
        return len(written), books, prints
    return len(written), refreshes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--seconds", type=float, default=5.0)
    args = parser.parse_args()

    quiet, refreshes = measure(args.build, pnl_interval_ms=3_600_000, seconds=args.seconds)
    print(f"unchanged screen: {quiet} bytes in {refreshes:.0f} refreshes "
          f"({quiet / refreshes:.1f} bytes/refresh)")
    updates = args.seconds
    changing, _ = measure(args.build, pnl_interval_ms=1000, seconds=args.seconds)
    print(f"P&L moving once a second: {changing} bytes for about {updates:.0f} updates "
          f"({changing / updates:.1f} bytes/update)")
    if os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        quotes, _ = measure(args.build, 0, seconds=args.seconds, dxtrade=True)
        print(f"quote moving once a second: {quotes} bytes for about {updates:.0f} updates "
              f"({quotes / updates:.1f} bytes/update)")
        written, books, prints = measure(args.build, 0, seconds=args.seconds, montage=True)
        print(f"montage, book and prints moving: {written} bytes for {books} book updates and "
              f"{prints} prints ({written / max(books, 1):.1f} bytes/book update, "
              f"{written / max(books + prints, 1):.1f} bytes/market update)")
    else:
        print("quote and montage runs skipped: no credential store "
              "(run through scripts/with-keyring)")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Start-up time and idle cost of the real binary in a pseudo-terminal (120x40).

start-up: from exec to the first full frame on the terminal (the footer's version text, which
the first frame writes last of all its rows), median of --runs runs, with no broker to reach.
idle: CPU time the program uses while connected to tws-sim with nothing changing (its P&L
timer off; the position poll every 10 s goes on), over --seconds, as a share of one core;
once as configured by default and once with a `[montage]` table (a watchlist, no market data
asked of TWS, so nothing moves).

    python3 bench/footprint.py --build build/release [--runs 20] [--seconds 60]
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import tempfile
import termios
import time


def read_until(fd, text, seconds):
    seen = b""
    deadline = time.monotonic() + seconds
    while text not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            raise SystemExit(f"never saw {text!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            seen += os.read(fd, 65536)
    return seen


def drain(fd, seconds):
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                os.read(fd, 65536)
            except OSError:
                return


def spawn(binary, config, home):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update({"TERM": "xterm-256color", "HOME": home})
        os.execv(binary, ["velquor-tui", "-c", config])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    return pid, fd, start


def stop(pid, fd):
    try:
        os.write(fd, b"q")
        drain(fd, 0.5)
        os.kill(pid, signal.SIGTERM)
    except (ProcessLookupError, OSError):
        pass
    os.waitpid(pid, 0)
    os.close(fd)


def startup(build, runs):
    folder = tempfile.mkdtemp(prefix="velquor-bench-")
    config = os.path.join(folder, "config.toml")
    with open(config, "w") as f:
        f.write('[broker]\nbroker_type = "ibkr"\nbase_url = ""\n')
    times = []
    try:
        for _ in range(runs):
            pid, fd, start = spawn(os.path.join(build, "tui/velquor-tui"), config, folder)
            read_until(fd, b"v0.9.360", 10)
            times.append((time.monotonic() - start) * 1000)
            stop(pid, fd)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return times


def cpu_seconds(pid):
    """CPU time of every thread of the process, from the scheduler's nanosecond counters
    (the tick-based counters of /proc/PID/stat are too coarse for an idle program)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that just ended
    return total / 1e9


def idle(build, seconds, montage=False):
    folder = tempfile.mkdtemp(prefix="velquor-bench-")
    sim = subprocess.Popen([os.path.join(build, "sim/tws/tws-sim"), "--port", "0",
                            "--pnl-interval-ms", "3600000"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = int(sim.stdout.readline())
    config = os.path.join(folder, "config.toml")
    with open(config, "w") as f:
        f.write('[broker]\nbroker_type = "ibkr"\nbase_url = ""\n'
                f'gateway_address = "127.0.0.1:{port}"\n')
        if montage:
            f.write('[montage]\nwatchlist = ["AAPL", "MSFT"]\n')
    pid, fd, _ = spawn(os.path.join(build, "tui/velquor-tui"), config, folder)
    try:
        read_until(fd, b"DISCONNECTED", 10)
        os.write(fd, b"c")
        read_until(fd, b" CONNECTED ", 60)  # curses sends only changed cells
        drain(fd, 3)  # the connect's own redraws
        before, start = cpu_seconds(pid), time.monotonic()
        drain(fd, seconds)
        used, elapsed = cpu_seconds(pid) - before, time.monotonic() - start
    finally:
        stop(pid, fd)
        sim.terminate()
        sim.wait()
        shutil.rmtree(folder, ignore_errors=True)
    return used, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=60.0)
    args = parser.parse_args()

    times = startup(args.build, args.runs)
    print(f"start-up to the first full frame: median {statistics.median(times):.1f} ms "
          f"(min {min(times):.1f}, max {max(times):.1f}, n={len(times)})")
    for montage in (False, True):
        used, elapsed = idle(args.build, args.seconds, montage)
        print(f"idle, connected to tws-sim{', with the montage' if montage else ''}: "
              f"{used:.3f} s of CPU in {elapsed:.0f} s ({100 * used / elapsed:.3f} % of one core)")


if __name__ == "__main__":
    main()

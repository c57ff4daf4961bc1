#!/usr/bin/env python3
"""Soak run: the real binary connected to dxtrade-sim for a long time under steady load.

velquor-tui runs in a private tmux server (120x40) against dxtrade-sim, whose quotes for the
selected position move a few hundred times a second and whose order churn places, reprices and
cancels orders of the current account at a steady rate. The churn cycles over a fixed set of
order chains (one order key each), so the orders the program remembers stay as many as the
chains: memory that grows past the first minute is the program's, not the account's.

Every --sample-seconds the script reads the program's /proc entries: resident memory (VmRSS,
and its anonymous / file / shared parts), open descriptors, threads and CPU time
(utime + stime). It reports them at the start (connected, quote and churn flowing), after the
first minute and at the end, with CPU seconds per wall second over the sample window around
each point and over whole stretches, and the resident memory growth from the first minute to
the end. The orders remembered (the orders table's count) and the quotes and order versions the
simulator actually streamed are reported too. The figures are printed, never judged: the exit
status is non-zero only when the run could not be made (a missing binary, no credential store,
the program or the stream ending early).

    scripts/with-keyring python3 bench/soak.py --build build/rel [--minutes 30]
        [--quotes-per-second 300] [--orders-per-second 20] [--chains 20] [--csv samples.csv]
"""

import argparse
import csv
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tui_session import TuiSession  # noqa: E402


class CannotRun(Exception):
    """The soak could not be made; the message says why."""


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
ORDERS_TITLE = re.compile(r"Orders \((\d+)\)")
CONNECTED = re.compile(r"(?<!DIS)CONNECTED")


def sample(pid, started):
    """One reading of the process's /proc entries, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            status = dict(line.split(":", 1) for line in f if ":" in line)
        with open(f"/proc/{pid}/stat") as f:
            # Fields after the command name, which may itself hold spaces and parentheses.
            fields = f.read().rpartition(")")[2].split()
        fds = len(os.listdir(f"/proc/{pid}/fd"))
    except (FileNotFoundError, ProcessLookupError):
        return None
    if fields[0] in ("Z", "X"):
        return None

    def kib(name):
        return int(status.get(name, "0 kB").split()[0])

    return {
        "seconds": time.monotonic() - started,
        "rss_kib": kib("VmRSS"),
        "rss_anon_kib": kib("RssAnon"),
        "rss_file_kib": kib("RssFile"),
        "rss_shmem_kib": kib("RssShmem"),
        "hwm_kib": kib("VmHWM"),
        "fds": fds,
        "threads": int(status["Threads"]),
        "cpu_seconds": (int(fields[11]) + int(fields[12])) / CLOCK_TICKS,
    }


def program_pid(session, timeout=10.0):
    """The velquor-tui process under the pane's shell."""
    shell = session.pane_flag("pane_pid")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{shell}/task/{shell}/children") as f:
                children = f.read().split()
        except FileNotFoundError:
            children = []
        for child in children:
            try:
                with open(f"/proc/{child}/comm") as f:
                    if f.read().strip() == "velquor-tui":
                        return int(child)
            except FileNotFoundError:
                pass
        time.sleep(0.05)
    raise CannotRun(f"velquor-tui never started; screen was:\n{session.screen()}")


def remembered_orders(screen):
    match = ORDERS_TITLE.search(screen)
    return int(match.group(1)) if match else None


class Simulator:
    """dxtrade-sim with its control commands on standard input."""

    def __init__(self, binary, quote_interval_ms, orders_per_second, chains):
        self.process = subprocess.Popen(
            [binary, "--port", "0", "--user", "demo", "--password", "demo-password",
             "--quote-interval-ms", str(quote_interval_ms),
             "--order-churn-per-second", str(orders_per_second),
             "--order-churn-chains", str(chains), "--commands"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            self.stop()
            raise CannotRun(f"dxtrade-sim did not report a port: {line!r}")
        self.port = int(line)

    def counts(self):
        """(quotes, churn order versions) streamed so far."""
        self.process.stdin.write("counts\n")
        self.process.stdin.flush()
        words = self.process.stdout.readline().split()
        if len(words) != 4 or words[0] != "quotes":
            raise CannotRun(f"dxtrade-sim answered 'counts' with {' '.join(words)!r}")
        return int(words[1]), int(words[3])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            stream.close()


def at(samples, seconds):
    """The first sample taken at or after `seconds` into the run (else the last one)."""
    return next((s for s in samples if s["seconds"] >= seconds), samples[-1])


def cpu_rate(first, last):
    wall = last["seconds"] - first["seconds"]
    return (last["cpu_seconds"] - first["cpu_seconds"]) / wall if wall > 0 else float("nan")


def journal_rows(home):
    path = os.path.join(home, ".local/share/velquor/orders.db")
    if not os.path.exists(path):
        return None
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
        return db.execute("SELECT COUNT(*) FROM orders").fetchone()[0]


def soak(args):
    tui = os.path.join(args.build, "tui/velquor-tui")
    sim_binary = os.path.join(args.build, "sim/dxtrade/dxtrade-sim")
    for binary in (tui, sim_binary):
        if not os.access(binary, os.X_OK):
            raise CannotRun(f"{binary} is missing: build velquor-tui and dxtrade-sim first")
    if not shutil.which("tmux"):
        raise CannotRun("tmux is not installed")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise CannotRun("no credential store: run through scripts/with-keyring")

    # The sim's quote clock counts whole milliseconds, so the rate is the nearest it can do.
    quote_interval_ms = max(1, round(1000 / args.quotes_per_second))
    duration = args.minutes * 60
    folder = tempfile.mkdtemp(prefix="velquor-soak-")
    sim = session = None
    try:
        sim = Simulator(sim_binary, quote_interval_ms, args.orders_per_second, args.chains)
        config = os.path.join(folder, "config.toml")
        with open(config, "w") as f:
            f.write(f'[broker]\nbase_url = "http://127.0.0.1:{sim.port}"\n'
                    'username = "demo"\npassword = "demo-password"\n')
        session = TuiSession([tui, "-c", config], env={"HOME": folder})
        pid = program_pid(session)
        session.wait_for("DISCONNECTED")
        session.send("c")
        session.wait_for("  CONNECTED", timeout=60)
        session.send("j")  # select the AAPL position: its quote subscription starts the ticks
        session.wait_for("AAPL  Bid", timeout=20)
        session.wait_until(lambda s: remembered_orders(s) == args.chains,
                           f"all {args.chains} churn chains on screen", timeout=60)
        time.sleep(3)  # the connect thread's own end and the first redraws settle

        started = time.monotonic()
        samples = [sample(pid, started)]
        screens = {"start": session.screen()}
        sim_counts = {"start": sim.counts()}
        print(f"soak: {args.minutes:g} min, quotes every {quote_interval_ms} ms "
              f"(~{1000 / quote_interval_ms:.0f}/s), {args.orders_per_second:g} order versions/s "
              f"over {args.chains} chains, velquor-tui pid {pid}", flush=True)
        next_report = 60
        while (now := time.monotonic() - started) < duration:
            time.sleep(min(args.sample_seconds, duration - now))
            reading = sample(pid, started)
            if reading is None:
                raise CannotRun(f"velquor-tui ended after {now:.0f} s; screen was:\n"
                                f"{session.screen()}")
            samples.append(reading)
            screen = session.screen()
            if "STREAM ENDED" in screen or not CONNECTED.search(screen):
                raise CannotRun(f"the connection ended after {reading['seconds']:.0f} s; "
                                f"screen was:\n{screen}")
            if reading["seconds"] >= 60 and "minute" not in screens:
                screens["minute"] = screen
                sim_counts["minute"] = sim.counts()
            if reading["seconds"] >= next_report:
                print(f"  {reading['seconds'] / 60:5.1f} min  RSS {reading['rss_kib'] / 1024:7.1f}"
                      f" MiB  fds {reading['fds']}  threads {reading['threads']}  "
                      f"orders {remembered_orders(screen)}", flush=True)
                next_report += 60
        screens["end"] = session.screen()
        sim_counts["end"] = sim.counts()
        screens.setdefault("minute", screens["end"])
        sim_counts.setdefault("minute", sim_counts["end"])

        session.send("q")
        status = session.wait_for_exit(timeout=15)
    finally:
        if session:
            session.close()
        if sim:
            sim.stop()
        try:
            rows = journal_rows(folder)
        except sqlite3.Error:
            rows = None
        shutil.rmtree(folder, ignore_errors=True)

    if args.csv:
        with open(args.csv, "w", newline="") as f:
            writer = csv.DictWriter(f, fieldnames=list(samples[0]))
            writer.writeheader()
            writer.writerows(samples)
    report(args, samples, screens, sim_counts, rows, status)


def report(args, samples, screens, sim_counts, rows, status):
    start, minute, end = samples[0], at(samples, 60), samples[-1]

    def window(point):
        """CPU over the sample window that starts the run, else the one ending at `point`."""
        i = samples.index(point)
        return cpu_rate(samples[0], samples[1]) if i == 0 else cpu_rate(samples[i - 1], point)

    print()
    print(f"{'':10}{'elapsed':>9}{'RSS MiB':>10}{'anon':>8}{'file':>8}{'shmem':>8}"
          f"{'fds':>6}{'threads':>9}{'CPU s/s':>9}{'orders':>8}")
    for name, point, key in (("start", start, "start"), ("1 minute", minute, "minute"),
                             ("end", end, "end")):
        print(f"{name:10}{point['seconds']:8.0f}s{point['rss_kib'] / 1024:10.1f}"
              f"{point['rss_anon_kib'] / 1024:8.1f}{point['rss_file_kib'] / 1024:8.1f}"
              f"{point['rss_shmem_kib'] / 1024:8.1f}{point['fds']:6}{point['threads']:9}"
              f"{window(point):9.4f}{remembered_orders(screens[key]) or '?':>8}")
    print("(CPU s/s at a point: over the sample window ending there; at the start, the first)")
    print()
    growth = 100 * (end["rss_kib"] - minute["rss_kib"]) / minute["rss_kib"]
    after = samples[samples.index(minute):]
    if minute is end:
        print("(the run is shorter than a minute: its 1-minute figures are the end's)")
    print(f"RSS growth, 1 minute to end: {growth:+.2f} % "
          f"({(end['rss_kib'] - minute['rss_kib']) / 1024:+.1f} MiB; target under 5 %)")
    # A cache that fills and then stops shows in the first stretch only; a leak keeps going.
    half = at(samples, end["seconds"] / 2)
    print(f"RSS growth over the second half of the run: "
          f"{100 * (end['rss_kib'] - half['rss_kib']) / half['rss_kib']:+.2f} %")
    print(f"RSS after the first minute: min {min(s['rss_kib'] for s in after) / 1024:.1f}, "
          f"max {max(s['rss_kib'] for s in after) / 1024:.1f} MiB; "
          f"peak of the whole run (VmHWM) {end['hwm_kib'] / 1024:.1f} MiB")
    print(f"descriptors after the first minute: {min(s['fds'] for s in after)}.."
          f"{max(s['fds'] for s in after)}; threads: {min(s['threads'] for s in after)}.."
          f"{max(s['threads'] for s in after)} (target: no growth)")
    print(f"CPU s per wall s: first minute {cpu_rate(start, minute):.4f}, "
          f"1 minute to end {cpu_rate(minute, end):.4f}, whole run {cpu_rate(start, end):.4f}")
    wall = end["seconds"] - start["seconds"]
    quotes = sim_counts["end"][0] - sim_counts["start"][0]
    versions = sim_counts["end"][1] - sim_counts["start"][1]
    print(f"streamed by dxtrade-sim over the run: {quotes} quotes ({quotes / wall:.0f}/s), "
          f"{versions} churn order versions ({versions / wall:.1f}/s)")
    print(f"orders remembered: start {remembered_orders(screens['start'])}, "
          f"1 minute {remembered_orders(screens['minute'])}, "
          f"end {remembered_orders(screens['end'])}"
          f"; journal rows at the end: {rows if rows is not None else '?'}")
    print(f"velquor-tui exit status after q: {status}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/rel", help="build folder (default build/rel)")
    parser.add_argument("--minutes", type=float, default=30.0)
    parser.add_argument("--quotes-per-second", type=float, default=300.0)
    parser.add_argument("--orders-per-second", type=float, default=20.0,
                        help="order versions (placed, repriced, cancelled) a second")
    parser.add_argument("--chains", type=int, default=20,
                        help="order chains the churn cycles over (so the orders remembered)")
    parser.add_argument("--sample-seconds", type=float, default=10.0)
    parser.add_argument("--csv", help="write every sample to this file")
    args = parser.parse_args()
    if (args.minutes <= 0 or args.quotes_per_second <= 0 or args.orders_per_second <= 0
            or args.chains <= 0 or args.sample_seconds <= 0):
        parser.error("--minutes, --quotes-per-second, --orders-per-second, --chains and "
                     "--sample-seconds must be positive")
    try:
        soak(args)
    except (CannotRun, AssertionError) as e:
        print(f"soak: could not run: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

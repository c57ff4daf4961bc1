#!/usr/bin/env bash
# Starts tws-sim on a free port, runs the @stoqey/ib check against it and stops the simulator;
# once with the newest layout (178) and once with the oldest of the window (176).
# Usage: run_check.sh <node> <tws-sim>. Exits 77 (skipped) when @stoqey/ib is not installed.
set -euo pipefail

node=$1
sim=$2
here=$(cd "$(dirname "$0")" && pwd)

if [[ ! -f "$here/node_modules/@stoqey/ib/package.json" ]]; then
  echo "SKIP: @stoqey/ib is not installed; run scripts/install-node-tools" >&2
  exit 77
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [[ -n "$sim_pid" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

for version in 178 176; do
  # A fresh file per run: the previous run's port must never be read by mistake.
  port_file="$work/port.$version"
  "$sim" --port 0 --server-version "$version" --pnl-interval-ms 200 >"$port_file" &
  sim_pid=$!
  port=
  for _ in $(seq 50); do
    # Only a whole line is a whole port number.
    if [[ $(wc -l <"$port_file") -ge 1 ]]; then
      port=$(head -n1 "$port_file")
      break
    fi
    sleep 0.1
  done
  if [[ -z "$port" ]]; then
    echo "FAIL: tws-sim did not report its port" >&2
    exit 1
  fi
  echo "== tws-sim at server version $version on port $port"
  # A clean folder: the library reads .env files and IB_* variables.
  (cd "$here" && env -u IB_PORT -u IB_HOST "$node" stoqey_check.mjs "$port" "$version")
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
done

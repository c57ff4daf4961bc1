#!/usr/bin/env bash
# Starts tws-sim on a free port, runs the @stoqey/ib check against it and stops the simulator;
# once with the newest layout (178) and once with the oldest of the window (176). A second
# tws-sim with --market-data delayed-only serves the check's delayed market data steps.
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
sim_pids=()
stop_sims() {
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  sim_pids=()
}
cleanup() {
  stop_sims
  rm -rf "$work"
}
trap cleanup EXIT

# start_sim <port file> <switches...>: starts tws-sim and sets `port` to the port it reports.
start_sim() {
  local port_file=$1
  shift
  "$sim" --port 0 "$@" >"$port_file" &
  sim_pids+=($!)
  port=
  for _ in $(seq 50); do
    # Only a whole line is a whole port number.
    if [[ $(wc -l <"$port_file") -ge 1 ]]; then
      port=$(head -n1 "$port_file")
      return
    fi
    sleep 0.1
  done
  echo "FAIL: tws-sim did not report its port" >&2
  exit 1
}

for version in 178 176; do
  # Fresh files per run: the previous run's port must never be read by mistake.
  start_sim "$work/port.$version" --server-version "$version" --pnl-interval-ms 200
  main_port=$port
  start_sim "$work/delayed.$version" --server-version "$version" --market-data delayed-only
  delayed_port=$port
  echo "== tws-sim at server version $version on port $main_port (delayed-only: $delayed_port)"
  # A clean folder: the library reads .env files and IB_* variables.
  (cd "$here" && env -u IB_PORT -u IB_HOST "$node" stoqey_check.mjs "$main_port" "$version" \
    "$delayed_port")
  stop_sims
done

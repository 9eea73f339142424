#!/usr/bin/env bash
# The installation on one machine, on loopback only: timing-replay plays a real race, the
# operator program follows it, and panel-sim plays the controller unit, printing every command
# and panel frame it gets. Runs on the desktop, or under Xvfb where there is no display.
# Usage: scripts/demo.sh [SECONDS (default 60)] [SPEED (default 5)]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
speed=${2:-5}

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lumetra-operator timing-replay panel-sim >/dev/null

tmp=$(mktemp -d)
pids=()
cleanup() {
  # Each program runs in a process group of its own (Xvfb with the window): end the groups.
  for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
  echo "demo: stopped"
}
trap cleanup EXIT INT TERM
mkdir -m 700 "$tmp/config" "$tmp/cache" "$tmp/runtime" "$tmp/frames"

setsid build/tools/timing-replay/timing-replay --port 0 --speed "$speed" --loop \
  tests/data/rmonitor/Orbits_Mock_Session.txt > "$tmp/replay.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q '127.0.0.1:' "$tmp/replay.log" 2>/dev/null && break; sleep 0.1; done
port=$(grep -o '127\.0\.0\.1:[0-9]*' "$tmp/replay.log" | head -1 | cut -d: -f2)
[ -n "$port" ] || { cat "$tmp/replay.log"; exit 1; }
echo "demo: timing-replay on 127.0.0.1:$port at ${speed}x"

# The operator program finds the replay through its stored address.
mkdir -p "$tmp/config/Orvenna"
printf '[Orbits]\nsourceAddress=127.0.0.1:%s\n' "$port" > "$tmp/config/Orvenna/lumetra-operator.conf"
export XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"

if [ -n "${DISPLAY:-}" ]; then
  setsid build/src/app/lumetra-operator > "$tmp/operator.log" 2>&1 &
else
  echo "demo: no display, the operator window runs under Xvfb"
  setsid xvfb-run -a build/src/app/lumetra-operator > "$tmp/operator.log" 2>&1 &
fi
pids+=($!)

setsid build/tools/panel-sim/panel-sim --frames "$tmp/frames" &
pids+=($!)
echo "demo: running for $seconds s (Ctrl-C stops everything)"
sleep "$seconds"

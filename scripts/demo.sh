#!/usr/bin/env bash
# The installation on one machine, on loopback only: the operator program works a standing
# start (the reds light one by one, then go out), timing-replay then plays a real race to its
# finish, the operator program follows it, and panel-sim plays the controller unit, printing
# every command and panel frame it gets. Runs on the desktop, or under Xvfb where there is no
# display.
# Usage: scripts/demo.sh [SECONDS (default: the whole race)] [SPEED (default 5)]
set -euo pipefail
cd "$(dirname "$0")/.."
speed=${2:-5}
recording=tests/data/rmonitor/Orbits_Mock_Session.txt
# One second per heartbeat record: the race to its finish, and a moment to see it.
heartbeats=$(grep -c '^\$F' "$recording")
seconds=${1:-$(( (heartbeats + speed - 1) / speed + 3 ))}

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

# The replay starts after the standing start; the operator program knows its port before.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$tmp/config/Orvenna"
# The recording is a timed race: its last lap shows as "LAST LAP" in place of the time to go.
printf '[Orbits]\nsourceAddress=127.0.0.1:%s\nprintLastLapPhraseTimed=true\n' "$port" \
  > "$tmp/config/Orvenna/lumetra-operator.conf"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"

if [ -n "${DISPLAY:-}" ]; then
  setsid build/src/app/lumetra-operator > "$tmp/operator.log" 2>&1 &
else
  echo "demo: no display, the operator window runs under Xvfb"
  setsid xvfb-run -a build/src/app/lumetra-operator > "$tmp/operator.log" 2>&1 &
fi
pids+=($!)

# The unit asks for the standing start as soon as the operator program has heard it.
: > "$tmp/unit.log"
setsid build/tools/panel-sim/panel-sim --frames "$tmp/frames" \
  --send 'FUNC:controlButtons.standingStartButton.doClick(false)' > "$tmp/unit.log" 2>&1 &
pids+=($!)
setsid tail -f "$tmp/unit.log" &
pids+=($!)
for _ in $(seq 300); do grep -q '^sent: ' "$tmp/unit.log" && break; sleep 0.1; done
grep -q '^sent: ' "$tmp/unit.log" || { echo "demo: the operator program did not answer"; exit 1; }
echo "demo: standing start, the reds light one by one"
sleep 5
# Lights out: the race starts.
printf '%s' 'FUNC:controlButtons.resetButton.doClick(false)' > /dev/udp/127.0.0.1/4309
echo "demo: lights out"

setsid build/tools/timing-replay/timing-replay --port "$port" --speed "$speed" --loop \
  "$recording" > "$tmp/replay.log" 2>&1 &
pids+=($!)
echo "demo: timing-replay on 127.0.0.1:$port at ${speed}x, the race to its finish"
echo "demo: running for $seconds s (Ctrl-C stops everything)"
sleep "$seconds"

#!/usr/bin/env bash
# Holds the operator's keys under a real X server (Xvfb, with its key auto-repeat) through the
# whole program, a simulated unit (panel-sim) listening, and counts the actions the unit
# receives: each of F1, Escape, F2, F3 and F4 held for 2 s, then F3 pressed twice 2.3 s apart.
# With --load N, N busy loops run beside it all the while. Not a unit test: it takes about 40 s.
# Fails when any of them reached the unit other than once. ctest runs it as held_keys (without
# load). The program binds UDP 4309 and the unit 2309: run it in a network namespace of its own:
#   unshare -n bash -c 'ip link set lo up; tests/e2e/held-keys.sh build --load 3'
set -euo pipefail
build=${1:?build directory}
load=0
[ "${2:-}" = --load ] && load=${3:?number of busy loops}
program="$build/src/app/lumetra-operator"
unit="$build/tools/panel-sim/panel-sim"
for tool in "$program" "$unit"; do
  [ -x "$tool" ] || { echo "held-keys: $tool not built" >&2; exit 1; }
done
for tool in xdotool Xvfb; do
  command -v $tool >/dev/null || { echo "SKIP: $tool missing (scripts/install-deps.sh)"; exit 77; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -m 700 "$tmp/config" "$tmp/cache" "$tmp/runtime" "$tmp/frames"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
export QT_QUICK_BACKEND=software
# The window must reach the X server, whatever platform the caller's environment names.
export QT_QPA_PLATFORM=xcb

# X's own auto-repeat: 500 ms before the first repeat, then one every 30 ms.
display=:$((90 + RANDOM % 500))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp -ardelay 500 -arinterval 30 >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

"$unit" --frames "$tmp/frames" --no-text --interval 500 >"$tmp/unit.log" 2>&1 &
pids+=($!)
"$program" >"$tmp/program.log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --name 'Светофор' | head -1)
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# The unit is heard and the lamp test is over.
sleep 7

for _ in $(seq "$load"); do
  bash -c 'while :; do :; done' &
  pids+=($!)
done

clicks() { grep -c 'doClick' "$tmp/unit.log" || true; }
sent_since() { tail -n +"$(( $1 + 1 ))" <(grep 'doClick' "$tmp/unit.log") | sed 's/.*controlButtons\.\([a-zA-Z]*\)\.doClick.*/\1/' | sort | uniq -c | tr '\n' ' '; }
tap() { xdotool key --window "$window" "$1"; sleep 0.3; }
hold() {
  local before
  before=$(clicks)
  xdotool keydown --window "$window" "$1"
  sleep 2
  xdotool keyup --window "$window" "$1"
  sleep 0.5
  echo "held $1 for 2 s: $(( $(clicks) - before )) actions at the unit: $(sent_since "$before")"
  [ $(( $(clicks) - before )) = 1 ] || failures=$((failures + 1))
}
failures=0

echo "load: $load busy loops; $(uptime)"
hold F1
hold Escape
hold F2
tap F2
hold F3
tap F1
hold F4
tap F1
before=$(clicks)
xdotool key --window "$window" F3
sleep 2.3
xdotool key --window "$window" F3
sleep 2
echo "F3 twice, 2.3 s apart: $(( $(clicks) - before )) actions at the unit: $(sent_since "$before")"
[ $(( $(clicks) - before )) = 1 ] || failures=$((failures + 1))
tap F1
echo "the unit received, in order:"
grep -E 'doClick|showLamps' "$tmp/unit.log" | sed 's/^/  /'
sleep 0.5
db=$(find "$tmp/data" -name '*.sqlite' | head -1)
if [ -n "$db" ] && command -v python3 >/dev/null; then
  echo "the race record's lamp rows:"
  python3 - "$db" <<'PY'
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
for table, in con.execute("SELECT name FROM sqlite_master WHERE type='table'"):
    names = [r[1] for r in con.execute(f"PRAGMA table_info({table})")]
    if 'kind' in names and 'source' in names:
        for kind, source, detail in con.execute(f"SELECT kind, source, detail FROM {table} ORDER BY rowid"):
            print(f"  {kind} {detail or ''} ({source})")
PY
fi
if [ "$failures" != 0 ]; then
  echo "FAIL: $failures of the held keys or double presses acted other than once"
  exit 1
fi

#!/usr/bin/env bash
# Measures the operator program under Xvfb with public tools (date, ps, /proc):
# time from process start to the first rendered frame, resident memory after 10 s, and the
# CPU used while idle from 10 s to 40 s. Usage: bench/startup-figures.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
program=$(realpath "$build/src/app/lumetra-operator")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/config" "$tmp/cache" "$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
export QT_QUICK_BACKEND=software

xvfb-run -a -s "-screen 0 800x600x24" bash -s "$program" "$tmp" <<'INNER'
program=$1; tmp=$2
hz=$(getconf CLK_TCK)
start=$(date +%s%N)
QT_LOGGING_RULES='qt.scenegraph.time.renderloop=true' "$program" 2> >(
  while IFS= read -r line; do
    case $line in *"Frame rendered"*) [ -e "$tmp/frame" ] || date +%s%N > "$tmp/frame";; esac
  done) &
pid=$!
sleep 10
rss=$(ps -o rss= -p "$pid")
read -r -a st < "/proc/$pid/stat"; cpu0=$(( st[13] + st[14] ))
sleep 30
read -r -a st < "/proc/$pid/stat"; cpu1=$(( st[13] + st[14] ))
kill "$pid"; wait "$pid" 2>/dev/null || true
frame=$(cat "$tmp/frame" 2>/dev/null || echo "$start")
echo "first frame after start: $(( (frame - start) / 1000000 )) ms"
echo "resident memory after 10 s: $(( rss / 1024 )) MiB ($rss KiB)"
awk -v t="$(( cpu1 - cpu0 ))" -v hz="$hz" \
  'BEGIN { printf "idle CPU over 30 s: %.2f s of CPU, %.2f %% of one core\n", t/hz, 100*t/hz/30 }'
INNER

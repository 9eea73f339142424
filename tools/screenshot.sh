#!/usr/bin/env bash
# Takes a screenshot of the operator window under Xvfb.
# Usage: tools/screenshot.sh BUILD_DIR OUTPUT.png [SECONDS_AFTER_START]
set -euo pipefail
build=${1:?build directory}
out=${2:?output png}
wait_s=${3:-1}
program="$build/src/app/lumetra-operator"
[ -x "$program" ] || { echo "screenshot: $program not built" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/config" "$tmp/cache" "$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
export QT_QUICK_BACKEND=software

xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  "$1" & pid=$!
  sleep "$2"
  import -window root "$3"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$program" "$wait_s" "$out"
echo "screenshot: $out"

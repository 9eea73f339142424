#!/usr/bin/env bash
# Runs one test with its own settings, data, cache and runtime folders, offscreen, so that nothing
# lands in HOME and no stored setting leaks from one run into the next.
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumetra-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
"$@"

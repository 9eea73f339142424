#!/usr/bin/env bash
# Runs one test with its own settings, data, cache, runtime and temporary folders, offscreen, so
# that nothing lands in HOME and no stored setting leaks from one run into the next. The folders
# live in memory where the machine has a tmpfs for it: the screen stores its settings and the
# race record commits with every change, and on a busy disk each of those syncs costs the tests
# more time than all they compute.
set -u
base=${TMPDIR:-/tmp}
if [ -z "${LUMETRA_TEST_ON_DISK:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
tmp=$(mktemp -d "$base/lumetra-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$tmp/tmp"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
export TMPDIR="$tmp/tmp"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
"$@"

#!/usr/bin/env bash
# Builds the operator program and starts it. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without a desktop Qt aborts with a message that does not say what to do.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: the operator program needs a desktop (no DISPLAY); without one, see it with scripts/demo.sh or xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lumetra-operator
exec build/src/app/lumetra-operator

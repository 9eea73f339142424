#!/usr/bin/env bash
# The long fault runs, outside CI (about 8 minutes): the timing server closed and restarted
# 100 times, and 100 start and stop cycles of the operator program. Loopback only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target soak operator-host fake-sender >/dev/null
status=0
echo "== timing server closed and restarted 100 times"
build/bench/soak restarts build/tests/app/operator-host 100 || status=1
echo "== 100 start and stop cycles"
build/bench/soak cycles build/tests/app/operator-host build/tests/app/fake-sender 100 || status=1
exit $status

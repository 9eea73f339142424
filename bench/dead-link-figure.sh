#!/usr/bin/env bash
# How long the operator program takes to notice a timing server that vanished from the
# network without closing (the loopback of a network namespace of its own goes down), and
# whether it reconnects once the link is back. Needs root (or unprivileged user namespaces).
# Usage: bench/dead-link-figure.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
exec unshare -rn bash -s "$build" <<'INNER'
set -euo pipefail
build=$1
tmp=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
ip link set lo up
mkdir -p "$tmp/config/Orvenna" "$tmp/cache" && mkdir -m 700 "$tmp/runtime"
printf '[Orbits]\nsourceAddress=127.0.0.1:50000\n' > "$tmp/config/Orvenna/lumetra-operator.conf"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software

# A timing server that sends one record to each client and then says nothing.
python3 -c '
import socket
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 50000)); s.listen()
held = []
while True:
    c, _ = s.accept(); held.append(c)
    c.send(b"$F,12,\"00:05:00\",\"13:00:00\",\"00:02:00\",\"Green \"\n")
' & pids+=($!)
"$build/tests/app/operator-host" --sender /nonexistent --app-port 0 --unit-port 9 \
  > "$tmp/program.log" 2>&1 & pids+=($!)

established() { ss -Htn state established '( dport = :50000 )' | grep -q .; }
for _ in $(seq 200); do established && break; sleep 0.1; done
established || { echo "the program did not connect"; exit 1; }
sleep 1

ip link set lo down
down=$(date +%s%N)
while established; do sleep 0.05; done
noticed=$(date +%s%N)
echo "dead link noticed after $(( (noticed - down) / 1000000 )) ms"
ip link set lo up
for _ in $(seq 300); do established && break; sleep 0.1; done
established && echo "reconnected $(( ($(date +%s%N) - noticed) / 1000000 )) ms later" || echo "no reconnect"
INNER

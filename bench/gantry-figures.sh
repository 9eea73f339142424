#!/usr/bin/env bash
# The gantry's confirmation, measured with real programs in network namespaces of its own (as
# root): the operator program on host A, lumetra-unit on host B. Toggles the yellow CHANGES times
# with A's push-button and prints, from A's own log (lumetra.gantry), each change's time to the
# confirmation A shows (p50, p99, max, and how many within 1 s), beside the round trip of a bare
# UDP echo between the same namespaces. --loss drops 30 % of the datagrams each host receives
# (nftables, `numgen random mod 10 < 3 drop` in each namespace's input hook).
# Usage: bench/gantry-figures.sh BUILD [CHANGES] [INTERVAL_S] [--loss]
set -u
build=$(cd "$1" && pwd) changes=${2:-200} interval=${3:-0.5} loss=0
[ "${4:-}" = --loss ] && loss=1
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/../tests/netns-lib.sh"
make_lan lumetra-f 10.77.5
host_folders a b
printf '[Orbits]\nsourceAddress=127.0.0.1:9\n' > "$tmp/a/config/Orvenna/lumetra-operator.conf"
board=$tmp/a/board
fake_board "$board"
if [ $loss = 1 ]; then
  command -v nft > /dev/null || skip "no nft (package nftables)"
  for ns in "$a" "$b"; do
    ip netns exec "$ns" nft -f - <<'NFT' || fail "nft"
table inet loss {
  chain input {
    type filter hook input priority 0;
    iifname != "lo" numgen random mod 10 < 3 drop
  }
}
NFT
  done
fi
runLogged() { local h=$1; shift; exec env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  QT_LOGGING_RULES="lumetra.gantry.debug=true;lumetra.lights.debug=true" XDG_CONFIG_HOME="$tmp/$h/config" XDG_DATA_HOME="$tmp/$h/data" \
  XDG_CACHE_HOME="$tmp/$h/cache" XDG_RUNTIME_DIR="$tmp/$h/run" "$@"; }
ip netns exec "$b" bash -c "$(declare -f runLogged); tmp=$tmp; runLogged b '$build/src/app/lumetra-unit'" > "$tmp/b.log" 2>&1 & pids+=($!)
ip netns exec "$a" bash -c "$(declare -f runLogged); tmp=$tmp; runLogged a '$build/tests/app/operator-host' --gpio '$board' --sender /nonexistent" > "$tmp/a.log" 2>&1 & pids+=($!)
wait_for 60 has 'Gantry: Табло подтверждает' "$tmp/a.log" || fail "A never saw B confirm"
sleep 6 # both lamp tests over
before=$(grep -c 'confirmed .* ms after the change' "$tmp/a.log")
madeBefore=$(grep -cE 'event yellow-(on|off)' "$tmp/a.log")
for i in $(seq "$changes"); do
  printf '0\n' > "$board/sys/class/gpio/gpio3/value"; sleep 0.1
  printf '1\n' > "$board/sys/class/gpio/gpio3/value"; sleep "$interval"
done
sleep 2
made=$(( $(grep -cE 'event yellow-(on|off)' "$tmp/a.log") - madeBefore ))
grep 'confirmed .* ms after the change' "$tmp/a.log" | tail -n +"$((before + 1))" | sed -E 's/.*confirmed [0-9]+ ms after the change \(([0-9.]+) ms\).*/\1/' | sort -g > "$tmp/ms"
n=$(wc -l < "$tmp/ms")
pct() { awk -v p="$1" '{a[NR]=$1} END {i=int((NR-1)*p/100)+1; print a[i]}' "$tmp/ms"; }
within=$(awk '$1 <= 1000' "$tmp/ms" | wc -l)
echo "changes pressed: $changes, made: $made, confirmed: $n, within 1 s: $within; p50 $(pct 50) ms, p99 $(pct 99) ms, max $(tail -1 "$tmp/ms") ms (loss $([ $loss = 1 ] && echo 30 || echo 0) %)"
# A bare UDP echo between the same namespaces, 1,000 round trips (without the loss only).
[ $loss = 1 ] && { [ -n "${KEEP_LOG:-}" ] && cp "$tmp/a.log" "$KEEP_LOG"; exit 0; }
ip netns exec "$b" python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("0.0.0.0", 5309))
while True:
    d, a = s.recvfrom(100); s.sendto(d, a)' & pids+=($!)
sleep 0.5
ip netns exec "$a" python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(0.5)
r = []
for i in range(1000):
    t = time.monotonic()
    s.sendto(b"x", ("10.77.5.2", 5309))
    try:
        s.recvfrom(100); r.append((time.monotonic() - t) * 1000)
    except socket.timeout:
        pass
    time.sleep(0.005)
r.sort()
print("UDP echo: %d of 1000 answered, p50 %.2f ms, p99 %.2f ms, max %.2f ms" % (len(r), r[len(r)//2], r[int(len(r)*0.99)-1], r[-1]))'

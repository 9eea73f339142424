#!/usr/bin/env bash
# The controller side between two network namespaces of this test's own, joined by a veth
# pair: presence goes to the IPv4 broadcast address of qualifying interfaces only, and the
# unit program announces itself and passes "BRIGHT:" on to its panel sender.
# Broadcasts never leave these namespaces. Skips (exit 77) where namespaces cannot be made.
# Usage: netns-unit.sh PRESENCE_PROBE LUMETRA_UNIT PANEL_SENDER
set -u
probe=$1 unit=$2 sender=$3
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" = 0 ] || skip "needs root to create network namespaces"
command -v ip >/dev/null || skip "no ip command (iproute2)"
a=lumetra-a-$$ b=lumetra-b-$$
tmp=$(mktemp -d)
pids=()
cleanup() {
  # Everything started inside the namespaces ends with them.
  for ns in "$a" "$b"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for ns in "$a" "$b"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
ip netns add "$a" 2>/dev/null || skip "cannot create a network namespace here"
ip netns add "$b" || fail "second namespace"
inA() { ip netns exec "$a" "$@"; }
inB() { ip netns exec "$b" "$@"; }

# Host A: lo, veth to B with IPv4 and IPv6, and a second veth that stays down.
ip link add va netns "$a" type veth peer name vb netns "$b" || fail "veth"
ip link add vdown netns "$a" type veth peer name vdown-peer netns "$b" || fail "veth down"
inA ip link set lo up
inA ip addr add 10.77.0.1/24 brd + dev va
inA ip -6 addr add fd77::1/64 dev va nodad
inA ip link set va up
inA ip addr add 10.78.0.1/24 brd + dev vdown
inB ip link set lo up
inB ip addr add 10.77.0.2/24 brd + dev vb
inB ip link set vb up
inB ip link set vdown-peer up
sleep 0.5

echo "== one round of presence from A"
inB "$probe" listen 4309 1500 > "$tmp/heard" & pids+=($!)
sleep 0.3
inA "$probe" announce || fail "announce"
wait "${pids[-1]}"
cat "$tmp/heard"
count=$(grep -c 'LUMETRACONTROLLER:ONLINE$' "$tmp/heard")
[ "$count" = 1 ] || fail "expected exactly one presence datagram, got $count"
grep -q '^10\.77\.0\.1 LUMETRACONTROLLER:ONLINE$' "$tmp/heard" || fail "presence not from 10.77.0.1"

echo "== the unit program in A"
mkdir -m 700 "$tmp/xdg" "$tmp/cache" "$tmp/run"
inA "$sender" > "$tmp/sender.log" 2>&1 & pids+=($!)
inB "$probe" listen 4309 6000 > "$tmp/unit-heard" & pids+=($!)
listener=$!
sleep 0.3
inA env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software XDG_CONFIG_HOME="$tmp/xdg" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" "$unit" > "$tmp/unit.log" 2>&1 & pids+=($!)
sleep 2.5
inB "$probe" send 10.77.0.1 2309 "BRIGHT:9"
inB "$probe" send 10.77.0.1 2309 "BRIGHT:x"
wait "$listener"
cat "$tmp/unit-heard"
presences=$(grep -c '^10\.77\.0\.1 LUMETRACONTROLLER:ONLINE$' "$tmp/unit-heard")
[ "$presences" -ge 2 ] || fail "the unit announced itself $presences times in 6 s, expected every 2 s"
cat "$tmp/sender.log"
grep -q 'panel-sender: SCOREBOARD:BRIGHT:9$' "$tmp/sender.log" || fail "BRIGHT:9 did not reach the panel sender"
[ "$(grep -c 'SCOREBOARD:BRIGHT' "$tmp/sender.log")" = 1 ] || fail "BRIGHT:x must send nothing"
echo "PASS"

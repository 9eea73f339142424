#!/usr/bin/env bash
# The controller side between two network namespaces of this test's own, joined by a veth
# pair: presence goes to the IPv4 broadcast address of qualifying interfaces only, and the
# unit program announces itself and passes "BRIGHT:" on to its panel sender.
# Broadcasts never leave these namespaces. Skips (exit 77) where namespaces cannot be made.
# Usage: netns-unit.sh PRESENCE_PROBE LUMETRA_UNIT PANEL_SENDER
set -u
probe=$1 unit=$2 sender=$3
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/../netns-lib.sh"
make_hosts lumetra 10.77.0

# Host A also has an IPv6 address on the veth, and a second veth that stays down.
inA ip -6 addr add fd77::1/64 dev va nodad
ip link add vdown netns "$a" type veth peer name vdown-peer netns "$b" || fail "veth down"
inA ip addr add 10.78.0.1/24 brd + dev vdown
inB ip link set vdown-peer up

count() { grep -c -- "$1" "$2" 2>/dev/null; }
at_least() { [ "$(count "$2" "$3")" -ge "$1" ]; }
# at_least_from_unit N: N presence datagrams heard since the round above.
at_least_from_unit() { unitHeard; at_least "$1" "$presence" "$tmp/unit-heard"; }
wait_for 10 bash -c "ip netns exec '$a' ip link show va | grep -q 'state UP'" || fail "veth va not up"
wait_for 10 bash -c "ip netns exec '$b' ip link show vb | grep -q 'state UP'" || fail "veth vb not up"

echo "== one round of presence from A"
# One listener on B for the whole test. A marker sent from A after the round: once it is heard,
# every datagram of the round has been.
inB "$probe" listen 4309 240000 > "$tmp/heard" & pids+=($!)
wait_for 60 has '^listening$' "$tmp/heard" || fail "listener did not start"
inA "$probe" announce || fail "announce"
inA "$probe" send 10.77.0.2 4309 ROUND-END
wait_for 60 has 'ROUND-END$' "$tmp/heard" || fail "the marker after the presence round never arrived"
cat "$tmp/heard"
count=$(grep -c 'LUMETRACONTROLLER:ONLINE$' "$tmp/heard")
[ "$count" = 1 ] || fail "expected exactly one presence datagram, got $count"
grep -q '^10\.77\.0\.1 LUMETRACONTROLLER:ONLINE$' "$tmp/heard" || fail "presence not from 10.77.0.1"

echo "== the unit program in A"
mkdir -m 700 "$tmp/xdg" "$tmp/cache" "$tmp/run"
inA "$sender" > "$tmp/sender.log" 2>&1 & pids+=($!)
unitHeard() { sed '1,/ROUND-END$/d' "$tmp/heard" > "$tmp/unit-heard"; }
inA env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software XDG_CONFIG_HOME="$tmp/xdg" XDG_DATA_HOME="$tmp/data" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" "$unit" > "$tmp/unit.log" 2>&1 & pids+=($!)
presence='^10\.77\.0\.1 LUMETRACONTROLLER:ONLINE$'
wait_for 60 at_least_from_unit 1 || fail "the unit never announced itself"
first=$SECONDS
# BRIGHT:x first: once BRIGHT:9 has reached the sender, BRIGHT:x has been handled too.
wait_for 60 bash -c "
  ip netns exec '$b' '$probe' send 10.77.0.1 2309 BRIGHT:x
  ip netns exec '$b' '$probe' send 10.77.0.1 2309 BRIGHT:9
  grep -q 'SCOREBOARD:BRIGHT:9\$' '$tmp/sender.log'" || fail "BRIGHT:9 did not reach the panel sender"
# Every 2 s: the third announcement within 6 s of the first (a second of slack for the poll).
wait_for 60 at_least_from_unit 3
third=$SECONDS
unitHeard
cat "$tmp/unit-heard"
presences=$(grep -c "$presence" "$tmp/unit-heard")
[ "$presences" -ge 3 ] && [ $((third - first)) -le 7 ] \
  || fail "the unit announced itself $presences times, the third $((third - first)) s after the first; expected every 2 s"
cat "$tmp/sender.log"
grep -q 'panel-sender: SCOREBOARD:BRIGHT:9$' "$tmp/sender.log" || fail "BRIGHT:9 did not reach the panel sender"
[ "$(grep -c 'SCOREBOARD:BRIGHT' "$tmp/sender.log")" = "$(grep -c 'SCOREBOARD:BRIGHT:9$' "$tmp/sender.log")" ] \
  || fail "BRIGHT:x must send nothing"
echo "PASS"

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

#!/usr/bin/env bash
# A track's boxes on one machine: host A runs the operator program, host B the controller unit
# and host C plays a hostile machine on the same LAN, in network namespaces of this test's own
# on one bridge (10.77.1.0/24). Checks that B's presence reaches A; that once A has B as its
# peer, C announcing itself every 0.5 s and sending calls changes nothing: every push-button
# press on A runs the standing start on B (and B does not send it back), nothing goes to C,
# nothing from C runs, A shows C as a second announcer, and a presence C forges from the
# subnet's broadcast address is ignored; and that A's stored brightness
# reaches B's panel sender. Skips (exit 77) where namespaces cannot be made.
# Usage: netns-rehearsal.sh OPERATOR_HOST LUMETRA_UNIT PANEL_SENDER PRESENCE_PROBE
set -u
operator=$1 unit=$2 sender=$3 probe=$4
presses=10
fail() { echo "FAIL: $*"; echo "--- A"; cat "$tmp/a.log"; echo "--- B"; cat "$tmp/b.log"; exit 1; }
. "$(dirname "$0")/../netns-lib.sh"
make_lan lumetra-r 10.77.1

# Each host has settings folders of its own; A stores brightness 9 and has a push-button board.
host_folders a b
printf '[Panel]\nbrightness=9\n[Orbits]\nsourceAddress=127.0.0.1:9\n' > "$tmp/a/config/Orvenna/lumetra-operator.conf"
board=$tmp/a/board
fake_board "$board"

inB "$sender" > "$tmp/sender.log" 2>&1 & pids+=($!)
inA bash -c "$(declare -f run); tmp=$tmp; run a '$operator' --gpio '$board' --sender /nonexistent" > "$tmp/a.log" 2>&1 & pids+=($!)
inB bash -c "$(declare -f run); tmp=$tmp; run b '$unit'" > "$tmp/b.log" 2>&1 & pids+=($!)

wait_for 60 has '"connected":true,"heardAt":[0-9]*,"ipAddress":"10.77.1.2"' "$tmp/a.log" || fail "A never saw B connected"
echo "A sees B connected"

# C forges a presence from the subnet's broadcast address. A host that checks no source
# addresses (no reverse-path filter) takes it in: A must ignore it itself.
for f in all va; do inA sh -c "echo 0 > /proc/sys/net/ipv4/conf/$f/rp_filter"; done
for _ in 1 2 3; do
  inC "$probe" send-from 10.77.1.255 10.77.1.1 4309 LUMETRACONTROLLER:ONLINE:SIMPLE \
    || fail "C cannot send from the broadcast address"
done

# C listens where a unit hears the operator, announces itself every 0.5 s on the broadcast
# address and sends A the calls a unit may send.
inC "$probe" listen 2309 30000 > "$tmp/c-heard" 2>&1 & pids+=($!)
inC bash -c "
  calls=('FUNC:controlButtons.rollingStartButton.doClick(false)' 'FUNC:showMarqueeText()	\"INTRUDER\"' \
         'FUNC:controlButtons.yellowSignalButton.doClick(false)')
  for i in \$(seq 1000); do
    '$probe' send 10.77.1.255 4309 LUMETRACONTROLLER:ONLINE
    '$probe' send 10.77.1.1 4309 \"\${calls[i % 3]}\"
    sleep 0.5
  done" > /dev/null 2>&1 & pids+=($!)

# Once both lamp tests are over (the yellow blinking stops) the gantries are dark; then press the
# standing-start button on A. Each press is held until A has started, and the next one follows
# once B has started too and the release has been seen (the debounce takes two 20 ms polls).
redsOn() { grep -c '"red0Light":true,"red1Light":false' "$1"; }
lightsLines() { grep -E '(^|: )lights \{' "$1"; } # the category's name may stand before it
count_is() { [ "$(redsOn "$2")" = "$1" ]; }
wait_for 60 has '"yellowActive":false' "$tmp/a.log" || fail "A's lamp test did not end"
wait_for 60 has '"yellowActive":false' "$tmp/b.log" || fail "B's lamp test did not end"
mark=$(wc -l < "$tmp/a.log")
allReds='"red0Light":true,"red1Light":true,"red2Light":true,"red3Light":true'
noReds='"red0Light":false,"red1Light":false,"red2Light":false,"red3Light":false'
lastHas() { lightsLines "$2" | tail -1 | grep -q -- "$1"; }
for i in $(seq "$presses"); do
  printf '0\n' > "$board/sys/class/gpio/gpio4/value"
  sleep 0.2
  wait_for 30 count_is "$i" "$tmp/a.log"
  printf '1\n' > "$board/sys/class/gpio/gpio4/value"
  wait_for 30 count_is "$i" "$tmp/b.log"
  sleep 0.3
  # A start while one runs is ignored: the reset push-button ends each but the last, on both.
  if [ "$i" -lt "$presses" ]; then
    printf '0\n' > "$board/sys/class/gpio/gpio2/value"
    wait_for 30 lastHas "$noReds" "$tmp/a.log"
    printf '1\n' > "$board/sys/class/gpio/gpio2/value"
    wait_for 30 lastHas "$noReds" "$tmp/b.log"
    sleep 0.3
  fi
done
# The last standing start runs to its end (red 3 three seconds after red 0) on both hosts.
wait_for 60 lastHas "$allReds" "$tmp/a.log"
wait_for 60 lastHas "$allReds" "$tmp/b.log"

[ "$(redsOn "$tmp/a.log")" = "$presses" ] || fail "A ran $(redsOn "$tmp/a.log") standing starts, expected $presses"
reached=$(redsOn "$tmp/b.log")
echo "presses that reached the unit while C announced every 0.5 s: $reached of $presses"
[ "$reached" = "$presses" ] || fail "B ran $reached standing starts, expected $presses"
lastHas "$allReds" "$tmp/b.log" || fail "B's standing start did not complete"
echo "every push-button press on A ran one standing start on A and one on B"

# Nothing from C ran on A: after the lamp test no yellow, and the reds never came on at once.
if tail -n +"$mark" "$tmp/a.log" | grep -q '"yellowActive":true'; then fail "C's yellow signal ran on A"; fi
rolling=$(tail -n +"$mark" "$tmp/a.log" | lightsLines /dev/stdin | awk '/"red3Light":true/ && prev ~ /"red2Light":false/ {n++} {prev = $0} END {print n + 0}')
[ "$rolling" = 0 ] || fail "C's rolling start ran on A $rolling times"
grep -q 'Refused remote call from 10.77.1.3, not the peer' "$tmp/a.log" || fail "A did not refuse C's calls"
if grep -q '^10\.77\.1\.1 ' "$tmp/c-heard"; then fail "A sent C: $(grep '^10\.77\.1\.1 ' "$tmp/c-heard" | head -3)"; fi
echo "nothing from C ran on A, and A sent C nothing"
grep -q '"otherAddress":"10.77.1.3"' "$tmp/a.log" || fail "A does not show C as a second announcer"
warnings=$(grep -c 'Another unit announces itself from 10.77.1.3; the peer stays 10.77.1.2' "$tmp/a.log")
[ "$warnings" = 1 ] || fail "expected one warning about C in its first minute, got $warnings"
echo "A shows C as a second announcer and warned once"
grep -q 'Ignored presence from 10.77.1.255' "$tmp/a.log" || fail "A did not ignore the presence from 10.77.1.255"
if grep -q '"[a-zA-Z]*":"10.77.1.255"' "$tmp/a.log"; then fail "A took 10.77.1.255 for a unit"; fi
echo "A ignored the presence from the subnet's broadcast address"

if grep -q 'Refused remote call' "$tmp/b.log"; then fail "a call was refused on B"; fi
cat "$tmp/sender.log"
grep -q 'panel-sender: SCOREBOARD:BRIGHT:9$' "$tmp/sender.log" || fail "A's brightness did not reach B's panel sender"
echo "PASS"

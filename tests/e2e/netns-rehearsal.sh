#!/usr/bin/env bash
# A track's two boxes on one machine: host A runs the operator program, host B the controller
# unit, in two network namespaces of this test's own joined by a veth pair on 10.77.1.0/24.
# Checks that B's presence reaches A, that a push-button press on A runs the standing start on
# B without B sending the button back, and that A's stored brightness reaches B's panel sender.
# Skips (exit 77) where namespaces cannot be made.
# Usage: netns-rehearsal.sh OPERATOR_HOST LUMETRA_UNIT PANEL_SENDER
set -u
operator=$1 unit=$2 sender=$3
fail() { echo "FAIL: $*"; echo "--- A"; cat "$tmp/a.log"; echo "--- B"; cat "$tmp/b.log"; exit 1; }
. "$(dirname "$0")/../netns-lib.sh"
make_hosts lumetra-r 10.77.1

# Each host has settings folders of its own; A stores brightness 9 and has a push-button board.
for h in a b; do mkdir -p -m 700 "$tmp/$h/config/Orvenna" "$tmp/$h/cache" "$tmp/$h/run"; done
printf '[Panel]\nbrightness=9\n[Orbits]\nsourceAddress=127.0.0.1:9\n' > "$tmp/a/config/Orvenna/operator-host.conf"
board=$tmp/a/board
mkdir -p "$board/sys/class/gpio"
: > "$board/sys/class/gpio/export"
for pin in 2 3 4 15; do mkdir -p "$board/sys/class/gpio/gpio$pin"; printf '1\n' > "$board/sys/class/gpio/gpio$pin/value"; done

run() { # run HOST-DIR COMMAND...
  local h=$1; shift
  env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_LOGGING_RULES="lumetra.lights.debug=true" \
    XDG_CONFIG_HOME="$tmp/$h/config" XDG_CACHE_HOME="$tmp/$h/cache" XDG_RUNTIME_DIR="$tmp/$h/run" "$@"
}
inB "$sender" > "$tmp/sender.log" 2>&1 & pids+=($!)
inA bash -c "$(declare -f run); tmp=$tmp; run a '$operator' --gpio '$board' --sender /nonexistent" > "$tmp/a.log" 2>&1 & pids+=($!)
inB bash -c "$(declare -f run); tmp=$tmp; run b '$unit'" > "$tmp/b.log" 2>&1 & pids+=($!)

# After the lamp test (5.5 s) the gantries are dark; then press the standing-start button on A.
sleep 7
printf '0\n' > "$board/sys/class/gpio/gpio4/value"
sleep 0.3
printf '1\n' > "$board/sys/class/gpio/gpio4/value"
sleep 4

grep -q '"connected":true,"ipAddress":"10.77.1.2"' "$tmp/a.log" || fail "A never saw B connected"
echo "A sees B connected"
redsOn() { grep -c '"red0Light":true,"red1Light":false' "$1"; }
[ "$(redsOn "$tmp/a.log")" = 1 ] || fail "A ran $(redsOn "$tmp/a.log") standing starts, expected 1"
[ "$(redsOn "$tmp/b.log")" = 1 ] || fail "B ran $(redsOn "$tmp/b.log") standing starts, expected 1"
tail -1 "$tmp/b.log" | grep -q '"red0Light":true,"red1Light":true,"red2Light":true,"red3Light":true' \
  || fail "B's standing start did not complete"
echo "the push-button on A ran one standing start on A and one on B"
if grep -q 'Refused remote call' "$tmp/a.log" "$tmp/b.log"; then fail "a call was refused"; fi
cat "$tmp/sender.log"
grep -q 'panel-sender: SCOREBOARD:BRIGHT:9$' "$tmp/sender.log" || fail "A's brightness did not reach B's panel sender"
echo "PASS"

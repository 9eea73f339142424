#!/usr/bin/env bash
# A track's two boxes with one link key, in network namespaces of this test's own: host A runs
# the operator program (key in its settings), host B the controller unit (key as a systemd
# credential file). Both light the reds with a standing start pressed on A; then B's program is
# stopped while the reds are lit and started again: within a few seconds of its start it shows
# the four reds again, told by A, and never sees a datagram without the key's seal from A.
# With --no-key neither box has a key: B, back within A's presence timeout, asks A for the strip.
# Skips (exit 77) where namespaces cannot be made.
# Usage: netns-resync.sh OPERATOR_HOST LUMETRA_UNIT PANEL_SENDER [--no-key]
set -u
operator=$1 unit=$2 sender=$3 keyed=1
[ "${4:-}" = --no-key ] && keyed=0
fail() { echo "FAIL: $*"; for f in a b b2; do echo "--- $f"; cat "$tmp/$f.log" 2>/dev/null; done; exit 1; }
. "$(dirname "$0")/../netns-lib.sh"
make_lan lumetra-k 10.77.2

operator_and_unit $keyed

startUnit() { # startUnit LOG
  # No function around it: $! is then the program itself (ip, bash and env each exec the next).
  ip netns exec "$b" bash -c "$(declare -f run); tmp=$tmp; CREDENTIALS_DIRECTORY='$tmp/b/credentials' run b '$unit'" > "$1" 2>&1 &
  unitPid=$!
  pids+=("$unitPid")
}
inB "$sender" > "$tmp/sender.log" 2>&1 & pids+=($!)
inA bash -c "$(declare -f run); tmp=$tmp; run a '$operator' --gpio '$board' --sender /nonexistent" > "$tmp/a.log" 2>&1 & pids+=($!)
startUnit "$tmp/b.log"

wait_for 60 has '"connected":true,"heardAt":[0-9]*,"ipAddress":"10.77.2.2"' "$tmp/a.log" || fail "A never saw B connected"
if [ $keyed = 1 ]; then
  echo "A sees B connected, with the key"
  grep -q 'without a key' "$tmp/a.log" "$tmp/b.log" && fail "a program runs without the key"
else
  echo "A sees B connected, without a key"
fi

allReds='"red0Light":true,"red1Light":true,"red2Light":true,"red3Light":true'
lightsLines() { grep -E '(^|: )lights \{' "$1"; }
lastHas() { lightsLines "$2" | tail -1 | grep -q -- "$1"; }
wait_for 60 has '"yellowActive":false' "$tmp/a.log" || fail "A's lamp test did not end"
wait_for 60 has '"yellowActive":false' "$tmp/b.log" || fail "B's lamp test did not end"
printf '0\n' > "$board/sys/class/gpio/gpio4/value"
wait_for 30 lastHas "$allReds" "$tmp/a.log" || fail "the standing start did not light A's reds"
printf '1\n' > "$board/sys/class/gpio/gpio4/value"
wait_for 30 lastHas "$allReds" "$tmp/b.log" || fail "the standing start did not light B's reds"
echo "both show the four reds"

# A's first catch-up told no dark lamps (it had decided none): the restart's lamps are new.
before=$(grep -c 'out catch-up command: "FUNC:showLamps()' "$tmp/a.log")
kill "$unitPid"
wait "$unitPid" 2>/dev/null
started=$SECONDS
startUnit "$tmp/b2.log"
wait_for 30 bash -c "[ \$(grep -c 'out catch-up command: \"FUNC:showLamps()' '$tmp/a.log') -gt $before ]" \
  || fail "A did not send the restarted unit its lamps"
echo "A sent the restarted unit its lamps $((SECONDS - started)) s after its start"
# The unit's own lamp test lights everything and would end dark 5.5 s after its start; A's
# lamps, taken meanwhile, cancel that end. Past it, the reds must still be lit.
past() { [ $((SECONDS - started)) -ge "$1" ]; }
wait_for 30 past 8
dark='"red0Light":false,"red1Light":false,"red2Light":false,"red3Light":false,"yellowActive":false'
lastHas "$allReds" "$tmp/b2.log" || fail "the restarted unit does not show the reds"
has "$dark" "$tmp/b2.log" && fail "the restarted unit went dark after its lamp test"
echo "the restarted unit shows the four reds"
if [ $keyed = 1 ]; then
  grep -q 'without the link key' "$tmp/b2.log" && fail "B heard a datagram without the key's seal"
else
  has 'out command: "FUNC:resync()"' "$tmp/b2.log" || fail "the restarted unit did not ask for the strip"
fi
echo "PASS"

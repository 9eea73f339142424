#!/usr/bin/env bash
# The gantry's own state at the operator's desk, with real programs on two hosts of this test's
# own (host A the operator program, host B the controller unit; one link key, or none with
# --no-key). A shows "Табло подтверждает" once B reports; the reds of a rolling start are lit on
# both; then, TRIES times, A is killed with SIGKILL and started again: B's reds must stay lit
# throughout (never a dark lamp on B, past A's own lamp test), A must adopt them ("adopted from
# the gantry") and show them confirmed. The reset push-button then puts them out on both. Last,
# B is stopped with SIGSTOP: A must say "табло молчит" (the time from the stop is printed); a
# stranger on host C then forges reports of what A expects, from its own address (and with the
# key, from B's): A must never confirm them, and refuses them; A confirms again once B runs on.
# Then a fake unit takes B's place that shows no more than 2 of the reds it is told: after a
# rolling start A must warn "табло: 2 красных, здесь 4" (logged as a warning; the time from the
# press is printed) and send the lamps again, never a button's call. Skips (exit 77) where
# namespaces cannot be made.
# Usage: netns-gantry.sh OPERATOR_HOST LUMETRA_UNIT PANEL_SENDER [--no-key]
set -u
operator=$1 unit=$2 sender=$3 keyed=1
[ "${4:-}" = --no-key ] && keyed=0
tries=${TRIES:-1}
fail() { echo "FAIL: $*"; for f in "$tmp"/*.log; do echo "--- $f"; tail -n 60 "$f"; done; exit 1; }
. "$(dirname "$0")/../netns-lib.sh"
make_lan lumetra-g 10.77.4

operator_and_unit $keyed

# A's log lines begin with its own time (seconds since it started) and their level.
startOperator() { # startOperator LOG
  ip netns exec "$a" env QT_MESSAGE_PATTERN='%{time process} %{type}: %{if-category}%{category}: %{endif}%{message}' bash -c "$(declare -f run); tmp=$tmp; run a '$operator' --gpio '$board' --sender /nonexistent" > "$1" 2>&1 &
  operatorPid=$!
  pids+=("$operatorPid")
}
inB "$sender" > "$tmp/sender.log" 2>&1 & pids+=($!)
ip netns exec "$b" bash -c "$(declare -f run); tmp=$tmp; CREDENTIALS_DIRECTORY='$tmp/b/credentials' run b '$unit'" > "$tmp/b.log" 2>&1 &
unitPid=$!
pids+=("$unitPid")
alog=$tmp/a0.log
startOperator "$alog"


wait_for 60 lastGantry 'Табло подтверждает' "$alog" || fail "A never saw B confirm"
echo "A: Табло подтверждает"
wait_for 60 has '"yellowActive":false' "$alog" || fail "A's lamp test did not end"
wait_for 60 has '"yellowActive":false' "$tmp/b.log" || fail "B's lamp test did not end"
press 15
wait_for 30 lastHas "$allReds" "$tmp/b.log" || fail "the rolling start did not light B's reds"
wait_for 30 lastGantry 'Табло подтверждает' "$alog" || fail "A did not see B confirm the reds"
echo "both show the four reds, confirmed"

kept=0
for i in $(seq "$tries"); do
  mark=$(wc -l < "$tmp/b.log")
  kill -9 "$operatorPid"
  wait "$operatorPid" 2>/dev/null
  alog=$tmp/a$i.log
  started=$SECONDS
  startOperator "$alog"
  wait_for 30 has 'adopted from the gantry' "$alog" || fail "restart $i: A did not adopt B's reds"
  wait_for 30 lastHas "$allReds" "$alog" || fail "restart $i: A does not show the reds"
  # Past A's own lamp test (5 s) and a catch-up or two.
  past() { [ $((SECONDS - started)) -ge "$1" ]; }
  wait_for 30 past 8
  wait_for 10 lastGantry 'Табло подтверждает' "$alog" || fail "restart $i: A does not confirm the reds"
  if tail -n +"$mark" "$tmp/b.log" | grep -E '(^|: )lights \{' | grep -q '"red0Light":false'; then
    fail "restart $i: B's reds went out"
  fi
  lastHas "$allReds" "$tmp/b.log" || fail "restart $i: B does not show the reds"
  kept=$((kept + 1))
done
echo "the reds stayed lit on B through $kept of $tries restarts of A, and A adopted them"

press 2
wait_for 30 lastHas '"red0Light":false' "$tmp/b.log" || fail "the reset did not put B's reds out"
lastHas '"red0Light":false' "$alog" || fail "the reset did not put A's reds out"
echo "the reset put the reds out on both"

wait_for 10 lastGantry 'Табло подтверждает' "$alog" || fail "A does not confirm the dark gantry"
kill -STOP "$unitPid"
stopped=$(date +%s%N)
wait_for 10 lastGantry 'табло молчит' "$alog" || { kill -CONT "$unitPid"; fail "A did not notice B stopped"; }
echo "A warned $(( ($(date +%s%N) - stopped) / 1000000 )) ms after B was stopped (1.5 s without a report, polled every 0.1 s)"

# A stranger forges reports of the idle gantry A expects while B is silent.
mark=$(wc -l < "$alog")
forger=(forger 10.77.4.3 10.77.4.255 10.77.4.1 3)
[ $keyed = 1 ] && forger+=(--spoof 10.77.4.2)
inC python3 "$(dirname "$0")/fake-unit.py" "${forger[@]}" > "$tmp/c.log" 2>&1 \
  || { kill -CONT "$unitPid"; fail "the forger did not run"; }
if tail -n +"$mark" "$alog" | grep -q 'Gantry: Табло подтверждает'; then
  kill -CONT "$unitPid"; fail "forged reports made A confirm"
fi
if [ $keyed = 1 ]; then
  for from in 10.77.4.3 10.77.4.2; do
    tail -n +"$mark" "$alog" | grep -q "Dropped a datagram from $from without the link key's seal" \
      || { kill -CONT "$unitPid"; fail "A did not refuse the reports forged from $from"; }
  done
else
  tail -n +"$mark" "$alog" | grep -q 'Refused remote call from 10.77.4.3, not the peer: "report(' \
    || { kill -CONT "$unitPid"; fail "A did not refuse the stranger's reports"; }
fi
lastGantry 'табло молчит' "$alog" || { kill -CONT "$unitPid"; fail "A stopped saying B is silent"; }
echo "A never confirmed the stranger's forged reports ($(cat "$tmp/c.log")) and refused them"
kill -CONT "$unitPid"
wait_for 10 lastGantry 'Табло подтверждает' "$alog" || fail "A does not confirm once B runs on"
echo "A confirms again once B runs on"

# A fake unit in B's place shows no more than 2 of the reds it is told.
kill -9 "$unitPid"
wait "$unitPid" 2>/dev/null
fake=(unit 10.77.4.2 10.77.4.255 10.77.4.1 120 --reds 2)
[ $keyed = 1 ] && fake+=(--key "$(cat "$tmp/b/credentials/link.key")")
inB python3 "$(dirname "$0")/fake-unit.py" "${fake[@]}" > "$tmp/fake.log" 2>&1 & pids+=($!)
wait_for 30 has 'FUNC:report\|FUNC:showLamps\|BRIGHT:' "$tmp/fake.log" || fail "A does not talk to the fake unit"
wait_for 30 lastGantry 'Табло подтверждает' "$alog" || fail "A does not confirm the fake unit's dark lamps"
mark=$(wc -l < "$alog")
fakeMark=$(wc -l < "$tmp/fake.log")
press 15
wait_for 10 lastGantry 'табло: 2 красных, здесь 4' "$alog" || fail "A does not show the fake unit's 2 reds"
firstAfter() { tail -n +"$mark" "$alog" | grep -m1 -- "$1" | awk '{ print $1 }'; }
pressedAt=$(firstAfter 'event rolling')
warnedAt=$(firstAfter 'warning: Gantry: табло: ')
[ -n "$pressedAt" ] && [ -n "$warnedAt" ] || fail "no time for the press or the warning"
warnedMs=$(awk -v p="$pressedAt" -v w="$warnedAt" 'BEGIN { printf "%d", (w - p) * 1000 }')
echo "A warned $warnedMs ms after the rolling start that the gantry did not follow ($(tail -n +"$mark" "$alog" | grep -m1 'warning: Gantry: табло: ' | sed 's/.*Gantry: //'))"
[ "$warnedMs" -le 700 ] || fail "A warned $warnedMs ms after the change (300 ms, with the machine's slack)"
tail -n +"$mark" "$alog" | grep -q 'warning: Gantry: табло: 2 красных, здесь 4' || fail "not logged as a warning"
resent() { [ "$(tail -n +"$fakeMark" "$tmp/fake.log" | grep -c 'FUNC:showLamps() true true true true false')" -ge 10 ]; }
wait_for 10 resent || fail "A did not send the fake unit the four reds again"
clicks=$(tail -n +"$fakeMark" "$tmp/fake.log" | grep -c 'doClick')
[ "$clicks" = 1 ] || fail "A sent the fake unit $clicks button calls, not the one press's"
echo "A sent the four reds again with showLamps ($(tail -n +"$fakeMark" "$tmp/fake.log" | grep -c 'FUNC:showLamps() true true true true false') times), and the press's doClick once"
echo "PASS"

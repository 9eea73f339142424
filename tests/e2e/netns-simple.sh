#!/usr/bin/env bash
# A controller unit set up as a simple one (LUMETRA_UNIT_TYPE=SIMPLE), with real programs on two
# hosts of this test's own (host A the operator program, host B the unit; one link key, or none
# with --no-key). B announces the type; A sends it a static text as a panel frame, which B passes
# on to its panel sender and reports, and A confirms ("Табло подтверждает"). A moving text then
# makes B show the lamps; sent to B anyway, as an operator program that knows no better would, it
# is still not shown: every report of B says no moving text, and A confirms the brightness sent
# behind it. Skips (exit 77) where namespaces cannot be made.
# Usage: netns-simple.sh OPERATOR_HOST LUMETRA_UNIT PANEL_SENDER [--no-key]
set -u
operator=$1 unit=$2 sender=$3 keyed=1
[ "${4:-}" = --no-key ] && keyed=0
document=$(cd "$(dirname "$0")" && pwd)/OperatorSendsSimpleTexts.qml
fail() { echo "FAIL: $*"; for f in "$tmp"/*.log; do echo "--- $f"; tail -n 60 "$f"; done; exit 1; }
. "$(dirname "$0")/../netns-lib.sh"
make_hosts lumetra-s 10.77.6

operator_and_unit $keyed

inB "$sender" > "$tmp/sender.log" 2>&1 & pids+=($!)
ip netns exec "$b" bash -c "$(declare -f run); tmp=$tmp; CREDENTIALS_DIRECTORY='$tmp/b/credentials' run b env LUMETRA_UNIT_TYPE=SIMPLE '$unit'" > "$tmp/b.log" 2>&1 &
pids+=($!)
ip netns exec "$a" bash -c "$(declare -f run); tmp=$tmp; run a '$operator' --main 'file://$document' --gpio '$board' --sender /nonexistent" > "$tmp/a.log" 2>&1 &
pids+=($!)

lastGantry() { grep -E '(^|: )Gantry: ' "$tmp/a.log" | tail -1 | grep -q -- "$1"; }
# The strip's kind in each report B sent (the eighth argument of report()).
reportKinds() { grep -o 'out report: FUNC:report().*' "$tmp/b.log" | awk -F'\t' '{ print $9 }'; }

wait_for 60 has '"type":"SIMPLE"' "$tmp/a.log" || fail "A never heard B announce the simple type"
echo "B announces itself as SIMPLE"
wait_for 60 has 'e2e: static text shown' "$tmp/a.log" || fail "A never saw B confirm its first state"
wait_for 30 has 'panel-sender: frame of 819 bytes' "$tmp/sender.log" || fail "no panel frame reached B's panel sender"
wait_for 30 has 'e2e: moving text shown' "$tmp/a.log" || fail "A did not confirm the static text on B"
reportKinds | grep -qx 1 || fail "B never reported a static picture"
grep -q 'out report: FUNC:report().*"#[0-9a-f]\{16\}"$' "$tmp/b.log" || fail "B's reports do not name the picture"
echo "A sent the static text as a panel frame; B passed it on to its panel sender and A confirmed it"
wait_for 30 has 'e2e: moving text sent to the unit' "$tmp/a.log" || fail "A did not confirm B showing the lamps"
wait_for 30 has 'e2e: confirmed after the moving text' "$tmp/a.log" || fail "A did not confirm B after the moving text"
lastGantry 'Табло подтверждает' || fail "A does not show the gantry confirmed"
grep -q 'out command: "FUNC:showMarqueeText' "$tmp/a.log" || fail "A never sent B the moving text"
if reportKinds | grep -qx 2; then fail "B reported a moving text"; fi
# Natively every step is confirmed well inside 300 ms. An emulated operator may take longer than
# that to draw the picture it sends, and then warns for a moment; it must still confirm at the end.
if [ -z "${LUMETRA_EMULATED:-}" ] && grep -q 'Gantry: табло: ' "$tmp/a.log"; then
  fail "A warned that the gantry differs"
fi
grep -q 'Refused' "$tmp/b.log" && fail "B refused something of A's: $(grep -m1 Refused "$tmp/b.log")"
echo "sent a moving text, B never showed it ($(reportKinds | wc -l) reports, none of a moving text), and A confirmed"
echo "PASS"

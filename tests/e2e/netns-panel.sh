#!/usr/bin/env bash
# A panel unit with real programs on two hosts of this test's own (host A the operator program,
# host B a controller unit with LUMETRA_UNIT_ROLE=panel; one link key, or none with --no-key).
# A shows the panel's role and "Табло подтверждает"; the operator's text "HELLO" reaches B; a
# standing start pressed on A's push-button lights A's reds, and B is sent no lamp call (A says
# it kept the press's doClick from the panel), lights none, and keeps showing "HELLO", confirmed
# by A throughout the start. B started again with a role that is none warns once and is a
# gantry. Skips (exit 77) where namespaces cannot be made.
# Usage: netns-panel.sh OPERATOR_HOST LUMETRA_UNIT PANEL_SENDER MAIN_QML [--no-key]
set -u
operator=$1 unit=$2 sender=$3 main=$4 keyed=1
[ "${5:-}" = --no-key ] && keyed=0
fail() { echo "FAIL: $*"; for f in "$tmp"/*.log; do echo "--- $f"; tail -n 60 "$f"; done; exit 1; }
. "$(dirname "$0")/../netns-lib.sh"
make_hosts lumetra-p 10.77.9

operator_and_unit $keyed

inB "$sender" > "$tmp/sender.log" 2>&1 & pids+=($!)
startUnit() { # startUnit ROLE LOG
  ip netns exec "$b" bash -c "$(declare -f run); tmp=$tmp; CREDENTIALS_DIRECTORY='$tmp/b/credentials' LUMETRA_UNIT_ROLE='$1' run b '$unit'" > "$2" 2>&1 &
  unitPid=$!
  pids+=("$unitPid")
}
startUnit panel "$tmp/b.log"
alog=$tmp/a.log
ip netns exec "$a" env QT_MESSAGE_PATTERN='%{time process} %{type}: %{if-category}%{category}: %{endif}%{message}' bash -c "$(declare -f run); tmp=$tmp; run a env QT_LOGGING_RULES='lumetra.lights.debug=true;lumetra.link.debug=true;lumetra.gantry.debug=true' '$operator' --gpio '$board' --sender /nonexistent --main '$main'" > "$alog" 2>&1 &
pids+=($!)


wait_for 60 has '"role":"panel"' "$alog" || fail "A did not take B for a panel"
wait_for 60 has 'out command: "FUNC:showSimpleText()' "$alog" || fail "A did not send the text"
textAt=$(grep -n -m1 'out command: "FUNC:showSimpleText()' "$alog" | cut -d: -f1)
# Confirmed as a change, or, when the text went out before B's first report, as the state that
# report brings.
confirmedText() { tail -n +"$textAt" "$alog" | grep -qE 'lumetra.gantry: confirmed|Gantry: Табло подтверждает'; }
wait_for 30 confirmedText || fail "A does not confirm B's text"
wait_for 30 lastGantry 'Табло подтверждает' "$alog" || fail "A does not show B confirmed"
echo "A: B is a panel, shows HELLO, Табло подтверждает"
wait_for 60 has '"yellowActive":false' "$alog" || fail "A's lamp test did not end"

mark=$(wc -l < "$alog")
press 4
wait_for 30 lastHas "$allReds" "$alog" || fail "the standing start did not light A's reds"
has 'not sent to a panel: "FUNC:controlButtons.standingStartButton.doClick(false)"' "$alog" \
  || fail "A does not say it kept the press from the panel"
# B reports at least once a second: through the seconds the reds took to light, every report
# showed "HELLO" (A expects it of a panel while its own strip shows the reds), or A would warn.
lastGantry 'Табло подтверждает' "$alog" || fail "A does not confirm B during the start"
if tail -n +"$mark" "$alog" | grep -q 'warning: Gantry'; then fail "A warned of B during the start"; fi
if grep -q '"red0Light":true' "$tmp/b.log"; then fail "B lit a red"; fi
if grep -qE 'doClick|showLamps' "$tmp/b.log"; then fail "B was sent a lamp call"; fi
if grep -E 'out (catch-up )?command: ' "$alog" | grep -qE 'doClick|showLamps'; then fail "A sent B a lamp call"; fi
echo "the standing start lit A's reds; B was sent no lamp call, lit none, and kept HELLO, confirmed"

# B again with a role that is none: one warning, and it is a gantry.
kill "$unitPid"
wait "$unitPid" 2>/dev/null
mark=$(wc -l < "$alog")
startUnit stand "$tmp/b2.log"
wait_for 30 has 'LUMETRA_UNIT_ROLE="stand" is no role (gantry or panel); this unit is a gantry' "$tmp/b2.log" \
  || fail "B did not warn of the role"
gantryAgain() { tail -n +"$mark" "$alog" | grep -q '"role":"gantry"'; }
wait_for 30 gantryAgain || fail "A did not take B for a gantry"
[ "$(grep -c 'LUMETRA_UNIT_ROLE' "$tmp/b2.log")" = 1 ] || fail "B warned of the role more than once"
echo "B with LUMETRA_UNIT_ROLE=stand: one warning, and A takes it for a gantry"
echo "PASS"

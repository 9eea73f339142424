#!/usr/bin/env bash
# A keyless relay between the operator and the unit, in network namespaces of this test's own:
# host A runs the operator program and host B the unit, both with one link key, and host C
# (relay.py) keeps B's sealed presences, replays them to A from its own address, passes on what
# either end sends it and drops every standing start. In each situation (A off 12 s while B and
# C run; B off 12 s and 1 s while C forges B's old presences from B's address; both started in
# either order) A must take B, neither end may ever send C anything, and every push-button press
# on A must light B's reds. TRIES (default 1) tries of each; PRESSES (default 3) presses a try.
# Skips (exit 77) where namespaces cannot be made.
# Usage: netns-relay.sh OPERATOR_HOST LUMETRA_UNIT RELAY_PY
set -u
operator=$1 unit=$2 relay=$3
tries=${TRIES:-1} presses=${PRESSES:-3}
fail() { echo "FAIL: $*"; for f in "$tmp"/*.log; do echo "--- $f"; tail -40 "$f"; done; exit 1; }
. "$(dirname "$0")/../netns-lib.sh"
command -v python3 >/dev/null || skip "no python3"
make_lan lumetra-y 10.77.3

key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
host_folders a b
mkdir -m 700 "$tmp/b/credentials"
(umask 077
 printf '[link]\nkey=%s\n[Orbits]\nsourceAddress=127.0.0.1:9\n' "$key" > "$tmp/a/config/Orvenna/lumetra-operator.conf"
 printf '%s\n' "$key" > "$tmp/b/credentials/link.key")
board=$tmp/a/board
fake_board "$board"

# Each starts the program itself as the last process of the chain, so that its id is in $!.
startA() { ip netns exec "$a" bash -c "$(declare -f run); tmp=$tmp; run a '$operator' --gpio '$board' --sender /nonexistent" > "$1" 2>&1 & aPid=$!; pids+=("$aPid"); }
startB() { ip netns exec "$b" bash -c "$(declare -f run); tmp=$tmp; CREDENTIALS_DIRECTORY='$tmp/b/credentials' run b '$unit'" > "$1" 2>&1 & bPid=$!; pids+=("$bPid"); }
startC() { ip netns exec "$c" python3 "$relay" 10.77.3.3 10.77.3.255 10.77.3.1 10.77.3.2 600 "$@" > "$tmp/c.log" 2>&1 & cPid=$!; pids+=("$cPid"); }
stop() { kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; }
pause() { local until=$((SECONDS + $1)); while [ $SECONDS -lt $until ]; do sleep 0.2; done; }

redsOn() { grep -c '"red0Light":true,"red1Light":false' "$1"; }
count_is() { [ "$(redsOn "$2")" -ge "$1" ]; }
lightsLines() { grep -E '(^|: )lights \{' "$1"; } # the category's name may stand before it
lastHas() { lightsLines "$2" | tail -1 | grep -q -- "$1"; }
noReds='"red0Light":false,"red1Light":false,"red2Light":false,"red3Light":false'
takeovers=0 total=0 reached=0 pressed=0
# check LOG-A LOG-B: A took B, nobody sent C anything, and every press reached B.
check() {
  local la=$1 lb=$2
  wait_for 60 has '"connected":true,"heardAt":[0-9]*,"ipAddress":"10.77.3.2"' "$la" || fail "$situation: A never took B"
  wait_for 60 has '"yellowActive":false' "$la" || fail "$situation: A's lamp test did not end"
  wait_for 60 has '"yellowActive":false' "$lb" || fail "$situation: B's lamp test did not end"
  local before; before=$(redsOn "$lb")
  local i
  for i in $(seq "$presses"); do
    printf '0\n' > "$board/sys/class/gpio/gpio4/value"
    wait_for 30 count_is "$i" "$la"
    printf '1\n' > "$board/sys/class/gpio/gpio4/value"
    wait_for 10 count_is $((before + i)) "$lb"
    # A start while one runs is ignored: the reset push-button ends each, on both ends.
    printf '0\n' > "$board/sys/class/gpio/gpio2/value"
    wait_for 30 lastHas "$noReds" "$la"
    printf '1\n' > "$board/sys/class/gpio/gpio2/value"
    wait_for 10 lastHas "$noReds" "$lb"
    pause 1
  done
  local got=$(( $(redsOn "$lb") - before ))
  reached=$((reached + got)) pressed=$((pressed + presses))
  total=$((total + 1))
  # The relay did try: it replayed B's presences to A, which took them for forgeries.
  has "replaying the unit's presences" "$tmp/c.log" || fail "$situation: the relay kept none of B's presences"
  has 'Dropped a datagram from 10.77.3.3 without the link key' "$la" || fail "$situation: A heard nothing from the relay"
  if grep -q '"ipAddress":"10.77.3.3"' "$la" || grep -q 'sent the relay' "$tmp/c.log"; then
    takeovers=$((takeovers + 1))
    echo "$situation: TAKEOVER"; grep 'sent the relay' "$tmp/c.log" | head -3
  fi
  echo "$situation: $got of $presses presses reached B"
}

n=0
for situation in "A off 12 s" "B off 12 s, starving" "B off 1 s, starving" "A first" "B first"; do
  for t in $(seq "$tries"); do
    n=$((n + 1))
    la=$tmp/a$n.log lb=$tmp/b$n.log
    case $situation in
      "A off 12 s")
        startB "$lb"; startC; pause 12; startA "$la"; check "$la" "$lb" ;;
      "B off 12 s, starving"|"B off 1 s, starving")
        off=12; [ "$situation" = "B off 1 s, starving" ] && off=1
        startA "$la"; startB "$tmp/b-before$n.log"; startC
        wait_for 60 has '"connected":true,"heardAt":[0-9]*,"ipAddress":"10.77.3.2"' "$la" || fail "$situation: A never took B"
        pause 3 # the relay keeps some of B's presences
        stop "$cPid"; startC --starve
        stop "$bPid"; pause "$off"; startB "$lb"
        check "$la" "$lb" ;;
      "A first")
        startC; startA "$la"; startB "$lb"; check "$la" "$lb" ;;
      "B first")
        startC; startB "$lb"; startA "$la"; check "$la" "$lb" ;;
    esac
    stop "$aPid"; stop "$bPid"; stop "$cPid"
  done
done
echo "takeovers: $takeovers of $total tries; presses that reached B: $reached of $pressed"
[ "$takeovers" = 0 ] || fail "the relay took the link over"
[ "$reached" = "$pressed" ] || fail "presses were lost"
echo "PASS"

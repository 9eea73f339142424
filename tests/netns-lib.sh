# Shared by the network-namespace tests: two hosts of the test's own, joined by a veth pair
# (make_hosts), or three hosts on one switch (make_lan), and a clean-up that ends everything
# started inside them; wait_for and has to wait for a state. Source it, then call make_hosts or make_lan.
tmp=$(mktemp -d)
pids=()
skip() { echo "SKIP: $*"; exit 77; }

cleanup() {
  # Everything started inside the namespaces ends with them.
  for ns in "${a:-}" "${b:-}" "${c:-}" "${s:-}"; do
    [ -n "$ns" ] && ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for ns in "${a:-}" "${b:-}" "${c:-}" "${s:-}"; do
    [ -n "$ns" ] || continue
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Tests wait for states, never for a fixed time: start-up is much slower on a loaded or emulated machine.
wait_for() { # SECONDS COMMAND...: polls COMMAND until it succeeds or SECONDS have passed
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
has() { grep -q -- "$1" "$2" 2>/dev/null; } # PATTERN FILE: a line matches; a missing FILE does not

inA() { ip netns exec "$a" "$@"; }
inB() { ip netns exec "$b" "$@"; }
inC() { ip netns exec "$c" "$@"; }

# first_namespace PREFIX: namespace $a, or a skip where namespaces cannot be made here.
first_namespace() {
  [ "$(id -u)" = 0 ] || skip "needs root to create network namespaces"
  command -v ip >/dev/null || skip "no ip command (iproute2)"
  a=$1-a-$$
  ip netns add "$a" 2>/dev/null || { a=; skip "cannot create a network namespace here"; }
}

# make_hosts PREFIX SUBNET: namespaces $a and $b, veth va (SUBNET.1) and vb (SUBNET.2), up.
make_hosts() {
  first_namespace "$1"
  b=$1-b-$$
  ip netns add "$b" || exit 1
  ip link add va netns "$a" type veth peer name vb netns "$b" || exit 1
  inA ip link set lo up
  inB ip link set lo up
  inA ip addr add "$2.1/24" brd + dev va
  inB ip addr add "$2.2/24" brd + dev vb
  inA ip link set va up
  inB ip link set vb up
}

# make_lan PREFIX SUBNET: namespaces $a, $b and $c, each with one port (va, vb, vc at SUBNET.1,
# .2 and .3) on a bridge in a fourth namespace $s, so that a broadcast reaches all three.
make_lan() {
  first_namespace "$1"
  b=$1-b-$$ c=$1-c-$$ s=$1-s-$$
  for ns in "$b" "$c" "$s"; do ip netns add "$ns" || exit 1; done
  ip netns exec "$s" ip link add lanbr type bridge || exit 1
  ip netns exec "$s" ip link set lanbr up
  local n=1
  for h in a b c; do
    local ns=${!h}
    ip link add "v$h" netns "$ns" type veth peer name "p$h" netns "$s" || exit 1
    ip netns exec "$s" ip link set "p$h" master lanbr
    ip netns exec "$s" ip link set "p$h" up
    ip netns exec "$ns" ip link set lo up
    ip netns exec "$ns" ip addr add "$2.$n/24" brd + dev "v$h"
    ip netns exec "$ns" ip link set "v$h" up
    n=$((n + 1))
  done
}

# host_folders HOST...: settings, cache and runtime folders of each host's own, under $tmp/HOST.
host_folders() {
  local h
  for h in "$@"; do mkdir -p -m 700 "$tmp/$h/config/Orvenna" "$tmp/$h/cache" "$tmp/$h/run"; done
}

# fake_board DIR: a sysfs GPIO tree with the four push-buttons' value files, all released.
fake_board() {
  local pin
  mkdir -p "$1/sys/class/gpio"
  : > "$1/sys/class/gpio/export"
  for pin in 2 3 4 15; do mkdir -p "$1/sys/class/gpio/gpio$pin"; printf '1\n' > "$1/sys/class/gpio/gpio$pin/value"; done
}

# run HOST COMMAND...: becomes COMMAND with the host's folders, offscreen, logging the lamps and
# the link. Passed into the namespace's shell with "$(declare -f run); tmp=$tmp; run HOST ...", as
# that shell's last command, so that $! is the program itself.
run() {
  local h=$1; shift
  exec env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_LOGGING_RULES="lumetra.lights.debug=true;lumetra.link.debug=true" \
    XDG_CONFIG_HOME="$tmp/$h/config" XDG_DATA_HOME="$tmp/$h/data" XDG_CACHE_HOME="$tmp/$h/cache" XDG_RUNTIME_DIR="$tmp/$h/run" "$@"
}

# operator_and_unit KEYED: folders for hosts a (the operator, with a push-button board in $board)
# and b (the unit), the operator's settings and, when KEYED is 1, one fresh link key at both
# ends (the unit's in the credentials folder its service would have).
operator_and_unit() {
  host_folders a b
  mkdir -m 700 "$tmp/b/credentials"
  if [ "$1" = 1 ]; then
    local key
    key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
    printf '[link]\nkey=%s\n[Orbits]\nsourceAddress=127.0.0.1:9\n' "$key" > "$tmp/a/config/Orvenna/lumetra-operator.conf"
    (umask 077; printf '%s\n' "$key" > "$tmp/b/credentials/link.key")
  else
    printf '[Orbits]\nsourceAddress=127.0.0.1:9\n' > "$tmp/a/config/Orvenna/lumetra-operator.conf"
  fi
  board=$tmp/a/board
  fake_board "$board"
}

# What the operator's log says of the lamps and the gantry, and a press of the operator's
# push-button on pin PIN of $board.
allReds='"red0Light":true,"red1Light":true,"red2Light":true,"red3Light":true'
lightsLines() { grep -E '(^|: )lights \{' "$1"; }
lastHas() { lightsLines "$2" | tail -1 | grep -q -- "$1"; }
lastGantry() { grep -E '(^|: )Gantry: ' "$2" | tail -1 | grep -q -- "$1"; }
press() { # press PIN: held until A has acted (the debounce takes two 20 ms polls), then released
  printf '0\n' > "$board/sys/class/gpio/gpio$1/value"
  sleep 0.3
  printf '1\n' > "$board/sys/class/gpio/gpio$1/value"
}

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

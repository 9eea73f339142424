# Shared by the network-namespace tests: two hosts of the test's own, joined by a veth pair,
# and a clean-up that ends everything started inside them. Source it, then call make_hosts.
tmp=$(mktemp -d)
pids=()
skip() { echo "SKIP: $*"; exit 77; }

cleanup() {
  # Everything started inside the namespaces ends with them.
  for ns in "${a:-}" "${b:-}"; do
    [ -n "$ns" ] && ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for ns in "${a:-}" "${b:-}"; do
    [ -n "$ns" ] || continue
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

inA() { ip netns exec "$a" "$@"; }
inB() { ip netns exec "$b" "$@"; }

# make_hosts PREFIX SUBNET: namespaces $a and $b, veth va (SUBNET.1) and vb (SUBNET.2), up.
make_hosts() {
  [ "$(id -u)" = 0 ] || skip "needs root to create network namespaces"
  command -v ip >/dev/null || skip "no ip command (iproute2)"
  a=$1-a-$$
  ip netns add "$a" 2>/dev/null || { a=; skip "cannot create a network namespace here"; }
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

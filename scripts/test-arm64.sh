#!/usr/bin/env bash
# Cross-builds the whole project for arm64 (cmake/toolchain-arm64.cmake) in build-arm64 and runs
# its whole test suite under qemu-user, inside namespaces of its own: a user namespace with its own
# PID, network and mount namespaces, loopback up, and a binfmt_misc of its own (Linux 6.7 or later)
# where qemu-aarch64 is registered, so that the programs the tests start are emulated too.
# No emulated program can signal or reach anything outside; nothing is registered machine-wide.
# Needs qemu-user 10 or later: Debian 12's own 7.2 lacks clone(CLONE_PIDFD), and QProcess under it
# kills every process it may signal. Fails (exit 1) where any of this is not available.
# Prints how long the cross build and the emulated run took. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-arm64
jobs=$(nproc)

fail() { echo "test-arm64: FAIL: $*" >&2; exit 1; }

# Tests left out under emulation, each as "NAME: why".
excluded=(
  "netns_relay: restarts both programs five times on the relay's timing, which is the emulator's here; the seal it checks is the same code, tested natively and in tst_linkkey"
)

if [ "${1:-}" = --inside ]; then
  shift
  # PID 1 of the namespaces: mount what the run needs, then run the suite.
  [ $$ = 1 ] || fail "--inside is for the namespaces this script makes"
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc \
    || fail "no binfmt_misc of this user namespace's own (needs Linux 6.7 or later)"
  qemu=$(command -v qemu-aarch64)
  # The ELF header of an arm64 executable; F: the emulator is opened now, so it is found in any
  # mount namespace the tests make later.
  magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf ':qemu-aarch64:M::%s:%s:%s:F\n' "$magic" "$mask" "$qemu" > /proc/sys/fs/binfmt_misc/register \
    || fail "cannot register qemu-aarch64 in the namespace's binfmt_misc"
  # ip netns keeps its handles here; a tmpfs of the run's own hides them from the machine.
  mkdir -p /run/netns
  mount -t tmpfs -o mode=0755 tmpfs /run/netns
  ip link set lo up
  # An arm64 program started directly, as the tests start theirs.
  "$build/tests/lights/tst_lumetracontroller" -functions >/dev/null \
    || fail "an arm64 program does not run through the namespace's binfmt_misc"
  exclude=()
  if [ ${#excluded[@]} -gt 0 ]; then
    exclude=(-E "^($(IFS='|'; echo "${excluded[*]%%:*}"))\$")
  fi
  # Tests show resident sizes under emulation but bound them only natively: the emulator's
  # translated code counts as the program's memory.
  export LUMETRA_EMULATED=1
  cd "$build"
  exec ctest --output-on-failure -j "$jobs" --timeout 1800 "${exclude[@]}" "$@"
fi

WITH_ARM64=1 bash scripts/install-deps.sh

version=$(qemu-aarch64 --version 2>/dev/null | sed -n '1s/.*version \([0-9]*\)\..*/\1/p')
[ -n "$version" ] && [ "$version" -ge 10 ] \
  || fail "qemu-aarch64 ${version:-missing}: the emulated suite needs qemu-user 10 or later (bookworm-backports)"
unshare --user --map-root-user --pid --fork --net --mount --mount-proc true 2>/dev/null \
  || fail "no user namespaces with their own PID, network and mount namespaces here: the emulated suite cannot run"

start=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMETRA_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-arm64.cmake" >/dev/null
cmake --build "$build" -j "$jobs"
build_seconds=$((SECONDS - start))
echo "test-arm64: cross build took ${build_seconds} s"

for e in "${excluded[@]}"; do echo "test-arm64: not run under emulation: ${e%%:*} (${e#*:})"; done
start=$SECONDS
status=0
unshare --user --map-root-user --pid --fork --kill-child --net --mount --mount-proc \
  bash "$root/scripts/test-arm64.sh" --inside "$@" || status=$?
echo "test-arm64: cross build took ${build_seconds} s, emulated test run took $((SECONDS - start)) s"
[ $status = 0 ] || fail "the emulated test suite failed (ctest exit $status)"

#!/usr/bin/env bash
# Tests the unit's arm64 package on an emulated board with push-buttons (tests/boardbox):
#   1. the package cross-built (dpkg-buildpackage -a arm64, nocheck), in a copy of the tree;
#   2. a Debian 12 arm64 machine image with Debian's kernel, systemd as PID 1, the gpio-sim
#      module and the package's dependencies (the box has no network). Built without running
#      arm64 code on the host (debootstrap --foreign, second stage in qemu-system-aarch64) and
#      kept in /var/cache/lumetra-ci under a key of its kernel, package list and recipe;
#   3. one boot of the image (snapshot=on: the image stays as built) that runs
#      tests/boardbox/unit-check.sh inside: install, presses of each button through the GPIO
#      character device and through the sysfs fallback reaching an operator in the box, a line
#      held low at the start, the line settings refused as a whole (a typo, a line given twice, a
#      value that is no line), sysfs exports left by an earlier release or a killed run, the
#      watchdog (SIGSTOP), stop with exit 0, restart after kill -9, an upgrade on the running
#      box, purge.
# Prints how long each step took and the press-to-datagram times of both paths.
# Needs root (debootstrap, the image); runs itself under sudo. Software emulation only: nothing
# arm64 runs on the host, no binfmt_misc, and the machine has no network device.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
box=$repo/tests/boardbox

if [ "$(id -u)" -ne 0 ]; then exec sudo -E bash "$0" "$@"; fi

mirror=http://deb.debian.org/debian
cache=/var/cache/lumetra-ci
work=$(mktemp -d /tmp/lumetra-board-test.XXXXXX)
qemu_pid=""
cleanup() {
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill -TERM "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

. scripts/steps.sh
fail() { echo "board-test: FAIL: $*" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive

step "tools"
WITH_ARM64=1 WITH_BOARD=1 bash scripts/install-deps.sh

step "the unit's package, cross-built for arm64"
copy_tree "$work/src"
(cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
  dpkg-buildpackage -a arm64 -Pcross,nocheck -b -us -uc >"$work/build.log" 2>&1) \
  || { tail -n 60 "$work/build.log"; fail "package build"; }
deb=$(ls "$work"/lumetra-unit_*_arm64.deb)
ls -l "$deb"

step "the board's image"
# What the package depends on goes into the image; and what the checks use.
deps=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*)//' -e 's/[[:space:]]//g' \
  | grep -v '^$' | sort -u | paste -sd,)
deps="$deps,iproute2,python3-minimal"
kernel=$(apt-cache policy linux-image-arm64:arm64 | awk '/Candidate:/ {print $2}')
recipe=$(cd "$box" && cat build-image.sh customize.sh arm64-stage2.sh mk-arm64-initrd.sh guest-agent.sh \
  boardbox-agent.service get-gpio-sim-src.sh gpio-sim-kmod/* | sha256sum | cut -c1-16)
key=$(echo "$kernel $mirror $deps $recipe" | sha256sum | cut -c1-16)
image=$cache/board-$key
if [ ! -s "$image/arm64.img" ]; then
  rm -rf "$cache"/board-*
  mkdir -p "$cache"
  "$box/build-image.sh" "$image.new" "$mirror" "$deps" || { rm -rf "$image.new"; fail "the image"; }
  mv "$image.new" "$image"
else
  echo "from the cache: $image"
fi

step "boot the board"
vm=$work/vm
mkdir -p "$vm/payload"
for f in arm64.img arm64.vmlinuz arm64.initrd; do ln -s "$image/$f" "$vm/$f"; done
cp "$deb" "$box/box-operator.py" "$box/added-size.py" "$vm/payload/"
"$box/run-vm.sh" arm64 "$vm" quiet >"$work/qemu.out" 2>&1 &
qemu_pid=$!
for _ in $(seq 50); do [ -S "$vm/agent.sock" ] && break; sleep 0.1; done
python3 "$box/boxctl.py" "$vm/agent.sock" wait 600 || { tail -n 40 "$vm/console.log"; fail "the board did not boot"; }
python3 "$box/boxctl.py" "$vm/agent.sock" run 'systemd-analyze | head -n 1' \
  'systemctl is-system-running --wait || systemctl --failed --no-legend'

step "the unit's package on the board"
status=0
python3 "$box/boxctl.py" "$vm/agent.sock" script "$box/unit-check.sh" 1800 | tee "$work/check.log" || status=$?
grep -q '^UNIT-CHECK-OK' "$work/check.log" || status=1

step "power off"
python3 "$box/boxctl.py" "$vm/agent.sock" run 'systemctl poweroff --no-block' >/dev/null 2>&1 || true
for _ in $(seq 600); do kill -0 "$qemu_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$qemu_pid" 2>/dev/null && fail "the board did not power off"
wait "$qemu_pid" || true
qemu_pid=""

steps_done
sed -n 's/^\(character device\|sysfs\|installed\|refused settings\|after stale exports\|watchdog\|after the upgrade\)/board-test: &/p' "$work/check.log"
[ $status = 0 ] || fail "the checks on the board"

#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: returns quickly when everything is present already.
# WITH_ARM64=1 adds the arm64 cross build (cmake/toolchain-arm64.cmake, dpkg-buildpackage -a arm64)
# and its emulated test run (scripts/test-arm64.sh): the cross compiler, Debian's :arm64 Qt
# development and QML module packages, and qemu-user 10 from bookworm-backports. Debian 12's own
# qemu-user (7.2) lacks clone(CLONE_PIDFD), so QProcess under it holds pid -1 and kills every
# process it may signal; it is never installed here. qemu-user-binfmt is not installed either:
# the emulated run registers qemu-aarch64 only in a binfmt_misc of its own user namespace.
# WITH_PACKAGES=1 adds what scripts/package-test.sh needs: the package build and lintian,
# mmdebstrap for the clean root, systemd-nspawn to boot it and systemd-analyze.
# WITH_BOARD=1 adds what scripts/board-test.sh needs to build and boot the emulated board
# (tests/boardbox): debootstrap, qemu-system-aarch64, the cross compiler for its kernel module.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config libbenchmark-dev libgpiod-dev libsystemd-dev
  qtbase5-dev qtdeclarative5-dev qtquickcontrols2-5-dev qtdeclarative5-dev-tools qttools5-dev-tools libqt5sql5-sqlite
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls2
  qml-module-qtquick-layouts qml-module-qt-labs-settings qml-module-qtqml qml-module-qtqml-models2 qml-module-qttest
  fonts-roboto-unhinted
  xvfb xauth imagemagick xdotool
  libmicrohttpd-dev libqrencode-dev
)
# WITH_BROWSER=1 adds the real browser the phone page's test drives (skipped without it).
if [ "${WITH_BROWSER:-0}" = 1 ]; then
  packages+=(chromium chromium-driver python3-selenium)
fi
if [ "${WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi
if [ "${WITH_PACKAGES:-0}" = 1 ]; then
  packages+=(dpkg-dev debhelper lintian mmdebstrap fakeroot systemd systemd-container)
fi
if [ "${WITH_BOARD:-0}" = 1 ]; then
  packages+=(debootstrap qemu-system-arm gcc-aarch64-linux-gnu make kmod cpio e2fsprogs python3)
fi
arm64=0
if [ "${WITH_ARM64:-0}" = 1 ]; then
  arm64=1
  packages+=(
    crossbuild-essential-arm64 dpkg-dev debhelper iproute2
    qtbase5-dev:arm64 qtdeclarative5-dev:arm64 qtquickcontrols2-5-dev:arm64 libbenchmark-dev:arm64
    libgpiod-dev:arm64 libsystemd-dev:arm64 pkg-config:arm64 libqt5sql5-sqlite:arm64
    libmicrohttpd-dev:arm64 libqrencode-dev:arm64
  )
  # The same QML modules as above, for arm64 (the emulated tests load them).
  for p in "${packages[@]}"; do
    case $p in qml-module-*:*) ;; qml-module-*) packages+=("$p:arm64") ;; esac
  done
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# qemu-user 10 or later, from bookworm-backports (the version check is the one test-arm64.sh uses).
qemu_ok() {
  local v
  v=$(qemu-aarch64 --version 2>/dev/null | sed -n '1s/.*version \([0-9]*\)\..*/\1/p')
  [ -n "$v" ] && [ "$v" -ge 10 ]
}
need_qemu=0
if [ $arm64 = 1 ] && ! qemu_ok; then need_qemu=1; fi

if [ ${#missing[@]} -eq 0 ] && [ $need_qemu = 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
if [ $arm64 = 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
  fi
  if ! grep -rqs '^deb .*bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/ \
     && ! grep -rqs '^Suites:.*bookworm-backports' /etc/apt/sources.list.d/; then
    echo 'deb http://deb.debian.org/debian bookworm-backports main' \
      | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/bookworm-backports.list >/dev/null
  fi
fi
"${sudo_cmd[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ $need_qemu = 1 ]; then
  echo "Installing: qemu-user from bookworm-backports"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user >/dev/null
  qemu_ok || { echo "qemu-aarch64 is not version 10 or later: $(qemu-aarch64 --version | head -1)" >&2; exit 1; }
fi

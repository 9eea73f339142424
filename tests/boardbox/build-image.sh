#!/bin/bash
# Builds the emulated arm64 board without running any arm64 code on the host:
#   debootstrap --foreign (host) -> Debian's arm64 kernel modules and a cross-built gpio-sim.ko
#   (host) -> ext4 image (host) -> debootstrap --second-stage inside qemu-system-aarch64, booted
#   with a busybox initrd.
# usage: build-image.sh OUTDIR MIRROR [PACKAGE,...]
#   -> OUTDIR/{arm64.img,arm64.vmlinuz,arm64.initrd}
# The packages are installed into the image too: the box has no network, so whatever the
# packages under test depend on must be there already.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
out=$(readlink -f "$1") mirror=$2 extra=${3:-}
mkdir -p "$out"
work=$(mktemp -d)
chmod 755 "$work" # apt's own user downloads into it
trap 'rm -rf "$work"' EXIT

export DEBIAN_FRONTEND=noninteractive
kpkg=$(apt-cache depends linux-image-arm64:arm64 | awk '/Depends: linux-image-/{sub(":arm64","",$2); print $2; exit}')
kv=${kpkg#linux-image-}
# The host's kbuild tools and the common headers come with the amd64 headers of the same ABI.
apt-get install -y -qq --no-install-recommends "linux-headers-${kv%-arm64}-amd64" >/dev/null
(cd "$work" && apt-get download "$kpkg:arm64" "linux-headers-$kv:arm64" busybox-static:arm64 >/dev/null 2>&1)

root=$out/arm64-root
rm -rf "$root"
include=systemd-sysv,udev,kmod,gpiod,procps${extra:+,$extra}
debootstrap --foreign --arch=arm64 --variant=minbase --include="$include" bookworm "$root" "$mirror" \
  >"$out/debootstrap.log" 2>&1 || { tail -n 40 "$out/debootstrap.log"; exit 1; }
mkdir -p "$work/k" "$work/h" "$root/lib/modules"
dpkg-deb -x "$work"/linux-image-*_arm64.deb "$work/k"
dpkg-deb -x "$work"/linux-headers-*_arm64.deb "$work/h"
cp -a "$work/k/lib/modules/$kv" "$root/lib/modules/"
# gpio-sim, cross-built: Debian's kernels leave it out. arm64 headers, the host's kbuild tools.
mkdir -p "$work/h/usr/lib"
ln -sfn "/usr/lib/linux-kbuild-${kv%%.0-*}" "$work/h/usr/lib/linux-kbuild-${kv%%.0-*}"
cp "$here"/gpio-sim-kmod/{Kbuild,Makefile} "$work/"
"$here/get-gpio-sim-src.sh" "$work" >/dev/null
make -s -C "$work" KDIR="$work/h/usr/src/linux-headers-$kv" ARCH=arm64 CROSS_COMPILE=aarch64-linux-gnu-
install -D -m644 "$work/gpio-sim.ko" "$root/lib/modules/$kv/updates/gpio-sim.ko"
depmod -b "$root" "$kv"
mkdir -p "$root/boardbox-recipe"
cp "$here"/{customize.sh,guest-agent.sh,boardbox-agent.service} "$root/boardbox-recipe/"
install -m755 "$here/arm64-stage2.sh" "$root/boardbox-stage2"
"$here/mk-arm64-initrd.sh" "$work/k" "$work"/busybox-static_*_arm64.deb "$out/arm64.initrd" >/dev/null
cp "$work/k/boot/vmlinuz-$kv" "$out/arm64.vmlinuz"
rm -f "$out/arm64.img"
mkfs.ext4 -q -L boardbox -d "$root" "$out/arm64.img" 3G
rm -rf "$root"
# The second stage inside the emulated machine (no network); it powers off by itself.
timeout 3600 qemu-system-aarch64 -M virt -cpu cortex-a53 -accel tcg,thread=multi -m 1024 -smp 2 \
  -nographic -no-reboot -nic none -monitor none -serial "file:$out/stage2-console.log" \
  -drive "file=$out/arm64.img,if=none,id=root,format=raw" -device virtio-blk-pci,drive=root \
  -kernel "$out/arm64.vmlinuz" -initrd "$out/arm64.initrd" \
  -append "root=/dev/vda rw console=ttyAMA0 init=/boardbox-stage2 panic=-1"
grep -q BOARDBOX-STAGE2-OK "$out/stage2-console.log" \
  || { tail -n 40 "$out/stage2-console.log"; echo "build-image: the second stage failed" >&2; exit 1; }
echo "built $out/arm64.img for $kv"

#!/usr/bin/env bash
# Builds the amd64 packages and tests them the way a track installs them:
#   1. dpkg-buildpackage -b (build dependencies installed first when missing), in a copy of the
#      tree so that nothing lands beside the repository;
#   2. lintian --pedantic: no errors, no warnings;
#   3. systemd-analyze verify on both service files;
#   4. a clean Debian 12 root (mmdebstrap, Debian's archive only) with the packages'
#      dependencies; the packages installed into it with apt, the service enablement checked,
#      lumetra-operator and lumetra-unit run offscreen in a private network namespace (they start,
#      bind their UDP ports, exit 0 on SIGTERM), reinstalled over themselves, removed and
#      purged; the root's file list after the purge must equal the one before the install.
# Prints how long each step took. Needs root (chroot, namespaces); runs itself under sudo.
# The root's tarball is kept in /var/cache/lumetra-ci and rebuilt when missing or a week old.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ "$(id -u)" -ne 0 ]; then exec sudo -E bash "$0" "$@"; fi

suite=bookworm
mirror=http://deb.debian.org/debian
cache=/var/cache/lumetra-ci
work=$(mktemp -d /tmp/lumetra-package-test.XXXXXX)
root=$work/root
smoke_pids=()
cleanup() {
  for p in "${smoke_pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

total_start=$SECONDS
step_start=$SECONDS
step_name=""
times=()
step() { # step NAME: ends the previous step and starts the next
  if [ -n "$step_name" ]; then
    times+=("$(printf '%4ds  %s' $((SECONDS - step_start)) "$step_name")")
    echo "   ($((SECONDS - step_start)) s)"
  fi
  step_name=$1
  step_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}
fail() { echo "FAIL: $*" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive

step "tools and build dependencies"
tools=(dpkg-dev debhelper lintian mmdebstrap fakeroot)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || ! dpkg-checkbuilddeps -Pnocheck debian/control 2>/dev/null; then
  apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  apt-get build-dep -y -qq --no-install-recommends -P nocheck "$repo" >/dev/null
fi

# The suite has run on this tree already: the package build leaves the tests out.
step "dpkg-buildpackage -b -us -uc (nocheck)"
mkdir "$work/src"
git ls-files -z --cached --others --exclude-standard | tar -cf - --null -T - | tar -xf - -C "$work/src"
(cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
  dpkg-buildpackage -b -us -uc -Pnocheck >"$work/build.log" 2>&1) \
  || { tail -n 60 "$work/build.log"; fail "package build"; }
debs=("$work"/lumetra-operator_*_amd64.deb "$work"/lumetra-unit_*_amd64.deb)
ls -l "${debs[@]}"

step "lintian --pedantic"
lintian --pedantic --fail-on error,warning "$work"/lumetra_*_amd64.changes || fail "lintian"

step "systemd-analyze verify"
# The units are verified where their programs exist: in the packages' own file tree, with
# systemd's standard units beside them. Manual pages are lintian's to check, so --man=no.
unpacked=$work/unpacked
mkdir -p "$unpacked"
for d in "${debs[@]}"; do dpkg-deb -x "$d" "$unpacked"; done
cp -an /lib/systemd/system/. "$unpacked/lib/systemd/system/"
# verify only warns about a line it cannot parse: any output counts as a failure.
verify_out=$(systemd-analyze verify --man=no --root="$unpacked" \
  /lib/systemd/system/lumetra-unit.service /lib/systemd/system/lumetra-operator-kiosk.service 2>&1) \
  || { echo "$verify_out"; fail "systemd-analyze verify"; }
[ -z "$verify_out" ] || { echo "$verify_out"; fail "systemd-analyze verify warns"; }
echo "both units verified"

step "clean Debian 12 root (mmdebstrap)"
# The packages' dependencies go into the root first, so that the comparison after the purge
# sees only what the packages themselves leave.
deps=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Depends; done | tr ',' '\n' \
  | sed -e 's/|.*//' -e 's/(.*)//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u | paste -sd,)
key=$(echo "$suite $mirror $deps" | sha256sum | cut -c1-16)
tarball=$cache/$suite-$key.tar
mkdir -p "$cache"
if [ ! -s "$tarball" ] || [ -n "$(find "$tarball" -mtime +7)" ]; then
  rm -rf "$cache"/$suite-*
  mmdebstrap --quiet --variant=minbase --format=tar --include="$deps" "$suite" "$tarball.new" \
    "deb $mirror $suite main" "deb $mirror $suite-updates main" \
    "deb http://deb.debian.org/debian-security $suite-security main"
  mv "$tarball.new" "$tarball"
else
  echo "from the cache: $tarball"
fi
mkdir "$root"
tar -xf "$tarball" -C "$root"
# systemd's own parents of DynamicUser services' folders, as on a booted system.
mkdir -p -m 0700 "$root/var/lib/private" "$root/var/cache/private"

# Everything in the root but the package manager's own records, logs, the mount points and
# the account tools' backups of the user database (/etc/shadow- and the like): the system user
# lumetra-unit stays after a purge, as Debian's system users do.
file_list() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run \
      -o -path ./tmp -o -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache/apt \
      -o -path ./var/cache/debconf -o -path ./var/log -o -path ./pkgs \) -prune \
      -o \( -path ./etc/passwd- -o -path ./etc/group- -o -path ./etc/shadow- \
      -o -path ./etc/gshadow- \) -o -print | sort)
}
in_root() { unshare --mount --pid --fork --mount-proc="$root/proc" chroot "$root" "$@"; }

step "install with apt"
file_list >"$work/before"
mkdir "$root/pkgs"
cp "${debs[@]}" "$root/pkgs/"
in_root sh -c 'apt-get install -y -qq /pkgs/lumetra-operator_*.deb /pkgs/lumetra-unit_*.deb' \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt install"; }
in_root getent passwd lumetra-unit >/dev/null || fail "no user lumetra-unit"
[ -L "$root/etc/systemd/system/multi-user.target.wants/lumetra-unit.service" ] \
  || fail "lumetra-unit.service is not enabled"
[ ! -e "$root/etc/systemd/system/multi-user.target.wants/lumetra-operator-kiosk.service" ] \
  || fail "the kiosk service must be installed disabled"
echo "installed; lumetra-unit.service enabled, lumetra-operator-kiosk.service disabled"

step "smoke test in a private network namespace"
# smoke PROGRAM PORT: runs the installed program offscreen in the root, in network and PID
# namespaces of its own, until it binds PORT; then a few seconds more, then SIGTERM.
smoke() {
  local program=$1 port=$2
  unshare --net --pid --fork --mount --mount-proc="$root/proc" bash -c '
    set -u
    root=$1 program=$2 port=$3
    ip link set lo up
    chroot "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/home XDG_CONFIG_HOME=/tmp/home/config \
      XDG_CACHE_HOME=/tmp/home/cache XDG_RUNTIME_DIR=/tmp/home/runtime \
      QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$program" 2>/tmp/smoke.err &
    pid=$!
    for _ in $(seq 300); do
      ss -Hunl "sport = :$port" | grep -q . && break
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
    ss -Hunl "sport = :$port" | grep -q . || { echo "$program did not bind UDP port $port"; cat /tmp/smoke.err; kill -KILL $pid; exit 1; }
    echo "$program bound UDP port $port"
    sleep 3
    kill -0 $pid 2>/dev/null || { echo "$program ended by itself"; cat /tmp/smoke.err; exit 1; }
    kill -TERM $pid
    wait $pid
    rc=$?
    echo "$program exited with $rc after SIGTERM"
    [ $rc = 0 ] || { cat /tmp/smoke.err; exit 1; }
  ' smoke "$root" "$program" "$port"
}
mkdir -p -m 700 "$root/tmp/home" "$root/tmp/home/runtime"
smoke /usr/bin/lumetra-operator 4309 || fail "lumetra-operator smoke test"
[ -s "$root/tmp/home/config/Orvenna/lumetra-operator.conf" ] || fail "lumetra-operator wrote no settings"
smoke /usr/bin/lumetra-unit 2309 || fail "lumetra-unit smoke test"
rm -rf "$root/tmp/home"

# What the services leave once systemd has run them: their state and cache folders (the
# kiosk's under private/, as DynamicUser keeps them). A purge must take them away.
for d in var/lib/lumetra-unit var/cache/lumetra-unit var/lib/private/lumetra-operator-kiosk \
    var/cache/private/lumetra-operator-kiosk; do
  mkdir -p "$root/$d/Orvenna" && echo "[Panel]" >"$root/$d/Orvenna/settings.conf"
done
ln -s private/lumetra-operator-kiosk "$root/var/lib/lumetra-operator-kiosk"
ln -s private/lumetra-operator-kiosk "$root/var/cache/lumetra-operator-kiosk"

step "reinstall over itself"
in_root sh -c 'apt-get install -y -qq --reinstall /pkgs/lumetra-operator_*.deb /pkgs/lumetra-unit_*.deb' \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "reinstall"; }
[ -L "$root/etc/systemd/system/multi-user.target.wants/lumetra-unit.service" ] \
  || fail "lumetra-unit.service not enabled after the reinstall"

step "remove and purge"
in_root apt-get remove -y -qq lumetra-operator lumetra-unit >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "remove"; }
[ -e "$root/etc/default/lumetra-operator" ] || fail "remove must keep the configuration"
in_root apt-get purge -y -qq lumetra-operator lumetra-unit >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "purge"; }
rm -rf "$root/pkgs"
file_list >"$work/after"
if ! diff -u "$work/before" "$work/after"; then
  fail "the packages left files behind (above: - before install, + after purge)"
fi
if in_root dpkg-query -W -f='${Status}\n' lumetra-operator lumetra-unit 2>/dev/null | grep -v not-installed | grep -q .; then
  fail "packages still known to dpkg"
fi
echo "nothing left behind: the file lists before the install and after the purge are equal"

step ""
echo "== times"
printf '%s\n' "${times[@]}"
echo "total $((SECONDS - total_start)) s"

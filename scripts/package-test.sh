#!/usr/bin/env bash
# Builds the amd64 packages and tests them the way a track installs them:
#   1. dpkg-buildpackage -b (build dependencies installed first when missing), in a copy of the
#      tree so that nothing lands beside the repository;
#   2. lintian --pedantic: no errors, no warnings;
#   3. systemd-analyze verify on both service files;
#   4. a clean Debian 12 root (mmdebstrap, Debian's archive only) with the packages'
#      dependencies and systemd, booted with systemd as PID 1 (systemd-nspawn --boot, private
#      network: loopback only) and driven from outside through its namespaces (nsenter). In it:
#      a previous version of the packages (the same packages relabelled 0.0.9) installed with
#      apt: the unit's service enabled and running, the kiosk disabled and stopped; each
#      service's journal priorities, its systemd-analyze security score (at most 2.5), a stop
#      with exit status 0 and a restart after kill -9; the kiosk skipped, not looping, without a
#      frame buffer and its exit without a screen (not retried, the reason in its status);
#      both services' notify (READY, status line) and watchdog (SIGSTOP: killed and restarted
#      within WatchdogSec + RestartSec); the sender named in /etc/default/lumetra-unit
#      started; then the upgrade to this version with the file edited here and its shipped copy
#      changed, unattended (noninteractive, --force-confold: no question, settings kept, each
#      service restarted once), a reinstall, removal
#      (nothing left running) and purge: the root's file list after the purge must equal the
#      one before the install.
# Prints how long each step took. Needs root (namespaces, nspawn); runs itself under sudo.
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
nspawn_pid=""
cleanup() {
  # The booted container, if still there: asked to power off, killed after 20 s.
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    kill -TERM "$nspawn_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$nspawn_pid" 2>/dev/null || true
    wait "$nspawn_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

. scripts/steps.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive

step "tools and build dependencies"
# The tools (lintian, mmdebstrap, systemd-nspawn and the rest) are install-deps.sh's.
WITH_PACKAGES=1 bash scripts/install-deps.sh
if ! dpkg-checkbuilddeps -Pnocheck debian/control 2>/dev/null; then
  apt-get update -qq
  apt-get build-dep -y -qq --no-install-recommends -P nocheck "$repo" >/dev/null
fi

# The suite has run on this tree already: the package build leaves the tests out.
step "dpkg-buildpackage -b -us -uc (nocheck)"
copy_tree "$work/src"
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
# The kiosk's start condition is a shell script: the shell, as on any Debian system.
mkdir -p "$unpacked/bin" && cp /bin/dash "$unpacked/bin/sh"
# verify only warns about a line it cannot parse: any output counts as a failure.
verify_out=$(systemd-analyze verify --man=no --root="$unpacked" \
  /lib/systemd/system/lumetra-unit.service /lib/systemd/system/lumetra-operator-kiosk.service 2>&1) \
  || { echo "$verify_out"; fail "systemd-analyze verify"; }
[ -z "$verify_out" ] || { echo "$verify_out"; fail "systemd-analyze verify warns"; }
echo "both units verified"

step "clean Debian 12 root (mmdebstrap)"
# The packages' dependencies and systemd go into the root first, so that the comparison after
# the purge sees only what the packages themselves leave.
deps=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Depends; done | tr ',' '\n' \
  | sed -e 's/|.*//' -e 's/(.*)//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u | paste -sd,)
# udev for the groups a board has (input, render: the kiosk's), though it does not run here.
deps="$deps,systemd,systemd-sysv,dbus,udev"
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
# systemd's own parents of DynamicUser services' folders, made when the first such service runs.
mkdir -p -m 0700 "$root/var/lib/private" "$root/var/cache/private"
# The previous version: the same packages relabelled 0.0.9, for the upgrade.
mkdir "$root/pkgs" "$work/old"
for d in "${debs[@]}"; do
  name=$(dpkg-deb -f "$d" Package)
  rm -rf "$work/old/tree"
  dpkg-deb -R "$d" "$work/old/tree"
  sed -i 's/^Version: .*/Version: 0.0.9/' "$work/old/tree/DEBIAN/control"
  # The earlier release shipped other defaults: an edited copy then meets a changed one.
  for f in "$work"/old/tree/etc/default/*; do echo "# as an earlier release shipped it" >>"$f"; done
  dpkg-deb --root-owner-group -b "$work/old/tree" "$root/pkgs/old-$name.deb" >/dev/null
  cp "$d" "$root/pkgs/$name.deb"
done

# wait_for SECONDS DESCRIPTION COMMAND...: polls the command until it succeeds.
wait_for() {
  local limit=$1 what=$2 i; shift 2
  for ((i = 0; i < limit * 5; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  fail "not within $limit s: $what"
}

step "boot the root with systemd (systemd-nspawn --boot)"
# No systemd on the host is needed: no registration with machined, the container stays in
# this script's control group; its console goes to a log.
machine=lumetra-test-$$
systemd-nspawn --boot --private-network --register=no --keep-unit --console=passive \
  -D "$root" -M "$machine" >"$work/console.log" 2>&1 &
nspawn_pid=$!
leader=""
for _ in $(seq 150); do
  for c in $(pgrep -P "$nspawn_pid" || true); do
    [ "$(cat /proc/$c/comm 2>/dev/null)" = systemd ] && leader=$c
  done
  [ -n "$leader" ] && break
  kill -0 "$nspawn_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$leader" ] || { cat "$work/console.log"; fail "the container did not start systemd"; }
# box COMMAND...: runs a command in the container, as root, with a clean environment.
box() {
  nsenter -t "$leader" -m -u -i -n -p -C -r -w \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# systemd's own socket first: systemctl needs it.
wait_for 60 "systemd's socket in the container" box test -S /run/systemd/private
state=$(box timeout 120 systemctl is-system-running --wait || true)
[ "$state" = running ] || { box systemctl --failed --no-pager || true; fail "system state $state"; }
echo "container $machine running, systemd as PID 1 (host PID $leader)"

# Everything in the root but the package manager's own records, logs, the mount points and
# the account tools' backups of the user database (/etc/shadow- and the like): the system user
# lumetra-unit stays after a purge, as Debian's system users do.
file_list() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run \
      -o -path ./tmp -o -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache/apt \
      -o -path ./var/cache/debconf -o -path ./var/log -o -path ./var/tmp -o -path ./pkgs \) -prune \
      -o \( -path ./etc/passwd- -o -path ./etc/group- -o -path ./etc/shadow- \
      -o -path ./etc/gshadow- \) -o -print | sort)
}
# prop UNIT PROPERTY: one property's value.
prop() { box systemctl show -P "$2" "$1"; }
bound() { nsenter -t "$leader" -n ss -Hunl "sport = :$1" | grep -q .; }
active_with_port() { [ "$(prop "$1" ActiveState)" = active ] && bound "$2"; }
# starts UNIT: how often systemd has started the unit since the boot.
starts() { box journalctl -q -u "$1" -o cat | grep -c '^Started ' || true; }
# processes PATTERN: the container's processes whose command line holds PATTERN.
processes() {
  box sh -c 'for p in /proc/[0-9]*; do [ "${p#/proc/}" != $$ ] || continue
    c=$(tr "\0\n" "  " <$p/cmdline 2>/dev/null) || continue
    case $c in *"$1"*) echo "${p#/proc/} $c" ;; esac; done' sh "$1"
}

step "install the previous version with apt"
file_list >"$work/before"
box sh -c 'apt-get install -y -qq /pkgs/old-lumetra-operator.deb /pkgs/old-lumetra-unit.deb' \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt install"; }
box getent passwd lumetra-unit >/dev/null || fail "no user lumetra-unit"
[ "$(box systemctl is-enabled lumetra-unit.service)" = enabled ] || fail "lumetra-unit.service is not enabled"
[ "$(box systemctl is-enabled lumetra-operator-kiosk.service || true)" = disabled ] \
  || fail "the kiosk service must be installed disabled"
wait_for 60 "lumetra-unit active, bound to UDP 2309" active_with_port lumetra-unit 2309
[ "$(prop lumetra-operator-kiosk ActiveState)" = inactive ] || fail "the kiosk was started"
echo "installed; lumetra-unit.service enabled and running, bound to UDP 2309; the kiosk disabled, stopped"

step "notify: READY and the status line"
[ "$(prop lumetra-unit Type)" = notify ] || fail "lumetra-unit.service is Type=$(prop lumetra-unit Type)"
[ "$(prop lumetra-unit WatchdogUSec)" != 0 ] || fail "lumetra-unit.service has no watchdog"
status_says() { prop "$1" StatusText | grep -q "$2"; }
wait_for 30 "the unit's status line" status_says lumetra-unit 'link: listening'
echo "lumetra-unit: Type=notify, watchdog $(prop lumetra-unit WatchdogUSec), status \"$(prop lumetra-unit StatusText)\""

step "journal priorities and security scores"
# Without GPIO and sender here, the program warns about both: at warning priority, without
# the syslog prefix in the text.
# grep reads the whole journal (no -q): under pipefail, a grep that stops at the first match
# would leave journalctl to die of SIGPIPE once the journal outgrows the pipe.
warned() { box journalctl -q -u lumetra-unit -p warning -o cat | grep -- "$1" >/dev/null; }
wait_for 30 "the sender's warning at priority warning" warned 'Panel sender'
wait_for 30 "the push-buttons' warning at priority warning" warned 'GPIO'
if box journalctl -q -u lumetra-unit -o cat | grep -E '^<[0-7]>'; then fail "a syslog prefix reached the text"; fi
box journalctl -q -u lumetra-unit -p warning -o short-monotonic --no-pager | sed 's/^/   /'
for u in lumetra-unit lumetra-operator-kiosk; do
  score=$(box systemd-analyze security --no-pager "$u.service" | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
  [ -n "$score" ] || fail "no security score for $u"
  echo "systemd-analyze security $u.service: $score"
  awk -v s="$score" 'BEGIN { exit !(s <= 2.5) }' || fail "$u.service scores $score, above 2.5"
done

step "the kiosk without a screen, then offscreen"
# linuxfb (the package's default) without /dev/fb0: skipped, not restarted over and over.
box systemctl enable --now lumetra-operator-kiosk.service >/dev/null 2>&1 || true
sleep 4 # longer than RestartSec: a restart loop would show by now
[ "$(prop lumetra-operator-kiosk ActiveState)" != active ] || fail "the kiosk runs without a frame buffer"
[ "$(prop lumetra-operator-kiosk NRestarts)" = 0 ] || fail "the kiosk restarts without a frame buffer"
[ "$(prop lumetra-operator-kiosk Result)" = exec-condition ] \
  || fail "the kiosk's result without a frame buffer: $(prop lumetra-operator-kiosk Result)"
box journalctl -q -u lumetra-operator-kiosk -o cat | grep 'no frame buffer /dev/fb0 for linuxfb' >/dev/null \
  || { box systemctl status --no-pager lumetra-operator-kiosk || true; fail "the kiosk was skipped for another reason"; }
echo "linuxfb without /dev/fb0: skipped (result exec-condition), no restart"
# eglfs without a GPU: the program cannot start its screen, says why and is not retried.
box sed -i 's/^QT_QPA_PLATFORM=.*/QT_QPA_PLATFORM=eglfs/' /etc/default/lumetra-operator
box systemctl restart lumetra-operator-kiosk.service >/dev/null 2>&1 || true
kiosk_failed() { [ "$(prop lumetra-operator-kiosk ActiveState)" = failed ]; }
wait_for 30 "the kiosk failed with eglfs and no GPU" kiosk_failed
sleep 4 # longer than RestartSec: a restart would show by now
[ "$(prop lumetra-operator-kiosk ActiveState)" = failed ] && [ "$(prop lumetra-operator-kiosk NRestarts)" = 0 ] \
  || fail "the kiosk without a GPU: $(prop lumetra-operator-kiosk ActiveState), $(prop lumetra-operator-kiosk NRestarts) restarts"
[ "$(prop lumetra-operator-kiosk ExecMainStatus)" = 78 ] || fail "the kiosk's exit status: $(prop lumetra-operator-kiosk ExecMainStatus)"
status_says lumetra-operator-kiosk 'Cannot start, not retried' || fail "the kiosk's status: $(prop lumetra-operator-kiosk StatusText)"
echo "eglfs without a GPU: exit 78, not retried, status \"$(prop lumetra-operator-kiosk StatusText)\""
box sed -i 's/^QT_QPA_PLATFORM=.*/QT_QPA_PLATFORM=offscreen/' /etc/default/lumetra-operator
# The start limit counts the failed starts above; the checks below start it often.
box systemctl reset-failed lumetra-operator-kiosk.service
box systemctl restart lumetra-operator-kiosk.service
wait_for 60 "the kiosk active, bound to UDP 4309" active_with_port lumetra-operator-kiosk 4309
echo "offscreen: the kiosk runs, bound to UDP 4309"

step "the sender from /etc/default/lumetra-unit"
box sh -c 'printf "#!/bin/sh\nwhile :; do sleep 1; done\n" >/usr/local/bin/lumetra-test-sender
  chmod 755 /usr/local/bin/lumetra-test-sender
  sed -i "s|^#*LUMETRA_SENDER=.*|LUMETRA_SENDER=/usr/local/bin/lumetra-test-sender|" /etc/default/lumetra-unit'
box systemctl restart lumetra-unit.service
sender_runs() { processes lumetra-test-sender | grep -q .; }
wait_for 30 "the sender started by the service" sender_runs
echo "started: $(processes lumetra-test-sender | head -n 1)"

step "stop with exit 0, restart after kill -9"
for u in lumetra-unit lumetra-operator-kiosk; do
  port=2309; [ $u = lumetra-unit ] || port=4309
  wait_for 60 "$u bound to UDP $port" active_with_port $u $port
  start=$(date +%s%N)
  box systemctl stop $u.service
  stop_ms=$((($(date +%s%N) - start) / 1000000))
  [ "$(prop $u ExecMainStatus)" = 0 ] && [ "$(prop $u Result)" = success ] \
    || fail "$u stopped with status $(prop $u ExecMainStatus), result $(prop $u Result)"
  echo "$u: stopped in $stop_ms ms, exit status 0"
  box systemctl start $u.service
  wait_for 60 "$u bound to UDP $port" active_with_port $u $port
  pid=$(prop $u MainPID)
  restarts=$(prop $u NRestarts)
  box sh -c 'kill -KILL "$1"' sh "$pid"
  restarted() { [ "$(prop $1 NRestarts)" = "$2" ] && [ "$(prop $1 ActiveState)" = active ]; }
  wait_for 30 "$u restarted after kill -9" restarted $u $((restarts + 1))
  [ "$(prop $u MainPID)" != "$pid" ] || fail "$u: the same process after the restart"
  wait_for 60 "$u bound to UDP $port again" active_with_port $u $port
  echo "$u: restarted after kill -9 (new PID $(prop $u MainPID))"
done
[ -z "$(processes lumetra-test-sender | sed 1d)" ] || fail "a killed program's sender is still there"

step "watchdog: a stopped program is killed and restarted"
# SIGSTOP holds the event loop as a hang would: no more WATCHDOG=1. The program must be running
# again within WatchdogSec + RestartSec (and the time it takes to start).
for u in lumetra-unit lumetra-operator-kiosk; do
  port=2309; [ $u = lumetra-unit ] || port=4309
  wait_for 60 "$u bound to UDP $port" active_with_port $u $port
  box systemctl reset-failed $u.service
  watchdog_s=$(($(prop $u WatchdogUSec | sed 's/s$//')))
  pid=$(prop $u MainPID) restarts=$(prop $u NRestarts)
  start=$(date +%s%N)
  box sh -c 'kill -STOP "$1"' sh "$pid"
  newpid() { [ "$(prop $1 NRestarts)" = "$2" ] && [ "$(prop $1 MainPID)" != 0 ] && [ "$(prop $1 MainPID)" != "$3" ]; }
  wait_for 30 "$u restarted after SIGSTOP" newpid $u $((restarts + 1)) "$pid"
  restarted_ms=$((($(date +%s%N) - start) / 1000000))
  wait_for 60 "$u active and bound again" active_with_port $u $port
  running_ms=$((($(date +%s%N) - start) / 1000000))
  # systemd's own line may reach the journal a moment after the restart.
  watchdog_logged() { box journalctl -q -u "$1" -o cat | grep 'Watchdog timeout' >/dev/null; }
  wait_for 10 "$u's watchdog timeout in the journal" watchdog_logged $u
  limit_ms=$(((watchdog_s + 3) * 1000 + 1500))
  [ $restarted_ms -le $limit_ms ] || fail "$u restarted $restarted_ms ms after SIGSTOP (limit $limit_ms)"
  echo "$u: SIGSTOP, new process after $restarted_ms ms, active and bound after $running_ms ms (WatchdogSec=$watchdog_s, RestartSec=3)"
done

step "unattended upgrade to this version, the conffiles edited here and changed in the package"
box sh -c 'echo "[Panel]" >>/var/lib/lumetra-unit/Orvenna/lumetra-unit.conf'
unit_starts=$(starts lumetra-unit) kiosk_starts=$(starts lumetra-operator-kiosk)
# The documented line for unattended upgrades: keep the edited files, ask nothing.
box sh -c 'apt-get -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold install -y -qq \
  /pkgs/lumetra-operator.deb /pkgs/lumetra-unit.deb </dev/null' \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "upgrade"; }
for p in lumetra-operator lumetra-unit; do
  [ "$(box dpkg-query -W -f='${Status}' $p)" = "install ok installed" ] || fail "$p left $(box dpkg-query -W -f='${Status}' $p)"
done
box test -e /etc/default/lumetra-unit.dpkg-dist || fail "the new shipped file was not set beside the edited one"
box dpkg-query -W -f='${Package} ${Version}\n' lumetra-operator lumetra-unit
box grep -qx 'LUMETRA_SENDER=/usr/local/bin/lumetra-test-sender' /etc/default/lumetra-unit \
  || fail "the upgrade lost /etc/default/lumetra-unit's setting"
box grep -qx 'QT_QPA_PLATFORM=offscreen' /etc/default/lumetra-operator \
  || fail "the upgrade lost /etc/default/lumetra-operator's setting"
box grep -qx '\[Panel\]' /var/lib/lumetra-unit/Orvenna/lumetra-unit.conf \
  || fail "the upgrade lost the unit's stored settings"
[ "$(box systemctl is-enabled lumetra-unit.service)" = enabled ] || fail "lumetra-unit.service not enabled after the upgrade"
[ "$(box systemctl is-enabled lumetra-operator-kiosk.service)" = enabled ] || fail "the kiosk not enabled after the upgrade"
wait_for 60 "lumetra-unit active after the upgrade" active_with_port lumetra-unit 2309
wait_for 60 "the kiosk active after the upgrade" active_with_port lumetra-operator-kiosk 4309
[ "$(starts lumetra-unit)" = $((unit_starts + 1)) ] || fail "lumetra-unit started $(($(starts lumetra-unit) - unit_starts)) times by the upgrade"
[ "$(starts lumetra-operator-kiosk)" = $((kiosk_starts + 1)) ] || fail "the kiosk started $(($(starts lumetra-operator-kiosk) - kiosk_starts)) times by the upgrade"
wait_for 30 "the sender after the upgrade" sender_runs
echo "upgraded: settings kept, each service restarted once, the sender running"

step "reinstall over itself"
box sh -c 'apt-get install -y -qq --reinstall /pkgs/lumetra-operator.deb /pkgs/lumetra-unit.deb' \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "reinstall"; }
[ "$(box systemctl is-enabled lumetra-unit.service)" = enabled ] || fail "lumetra-unit.service not enabled after the reinstall"
wait_for 60 "lumetra-unit active after the reinstall" active_with_port lumetra-unit 2309

step "remove and purge"
box systemctl stop lumetra-operator-kiosk.service
[ -s "$root/var/lib/private/lumetra-operator-kiosk/Orvenna/lumetra-operator.conf" ] \
  || fail "the kiosk wrote no settings"
box systemctl start lumetra-operator-kiosk.service
wait_for 60 "the kiosk active before the removal" active_with_port lumetra-operator-kiosk 4309
box apt-get remove -y -qq lumetra-operator lumetra-unit >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "remove"; }
for u in lumetra-unit lumetra-operator-kiosk; do
  [ "$(prop $u ActiveState)" = inactive ] || fail "$u is $(prop $u ActiveState) after the removal"
done
left=$(processes /usr/bin/lumetra-; processes lumetra-test-sender)
[ -z "$left" ] || { echo "$left"; fail "still running after the removal"; }
[ -e "$root/etc/default/lumetra-operator" ] && [ -e "$root/etc/default/lumetra-unit" ] \
  || fail "remove must keep the configuration"
echo "removed: both services stopped, nothing of them running, the configuration kept"
box apt-get purge -y -qq lumetra-operator lumetra-unit >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "purge"; }
box rm -f /usr/local/bin/lumetra-test-sender
box systemctl daemon-reload
for u in lumetra-unit lumetra-operator-kiosk; do
  [ "$(prop $u LoadState)" = not-found ] || fail "$u still known to systemd after the purge"
done
file_list >"$work/after"
if ! diff -u "$work/before" "$work/after"; then
  fail "the packages left files behind (above: - before install, + after purge)"
fi
if box dpkg-query -W -f='${Status}\n' lumetra-operator lumetra-unit 2>/dev/null | grep -v not-installed | grep -q .; then
  fail "packages still known to dpkg"
fi
echo "nothing left behind: the file lists before the install and after the purge are equal"

step "power off"
box systemctl poweroff || true
for _ in $(seq 100); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$nspawn_pid" 2>/dev/null && fail "the container did not power off"
wait "$nspawn_pid" || true
nspawn_pid=""

steps_done

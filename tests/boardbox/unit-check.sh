#!/bin/sh
# Runs inside the box as root, with the payload (the unit's arm64 package, box-operator.py) at
# /mnt/payload: installs the package and checks the push-buttons as a board has them, on a
# gpio-sim chip of four lines BUTTON_0..3, through the character device and through the sysfs
# fallback, the unit's reports of what it shows, the line settings refused as a whole, sysfs
# exports left by an earlier release or a killed run, an upgrade on the running box, and the
# service under systemd (notify, watchdog).
# Prints "UNIT-CHECK-OK" last when everything held.
set -eu
P=/mnt/payload
SIM_CONFIG=/sys/kernel/config/gpio-sim/lumetra
UNIT=lumetra-unit
DEFAULTS=/etc/default/lumetra-unit

say() { echo "== $*"; }
fail() {
  echo "FAIL: $*"
  journalctl -q -u $UNIT --no-pager -o short-monotonic | tail -n 40
  exit 1
}
# wait_for SECONDS DESCRIPTION COMMAND...: polls the command until it succeeds.
wait_for() {
  limit=$1 what=$2 i=0
  shift 2
  while ! "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -lt $((limit * 5)) ] || fail "not within $limit s: $what"
    sleep 0.2
  done
}
prop() { systemctl show -P "$2" "$1"; }
# logged [-p PRIORITY] TEXT: the service's current run has logged TEXT.
logged() {
  priority=debug
  [ "$1" != -p ] || { priority=$2; shift 2; }
  journalctl -q -o cat -p "$priority" _SYSTEMD_INVOCATION_ID="$(prop $UNIT InvocationID)" | grep -qF "$1"
}
active_and_bound() { [ "$(prop $UNIT ActiveState)" = active ] && ss -Hunl 'sport = :2309' | grep -q .; }
# requested N: N lines of the sim chip are held by the program through the character device,
# with the pull-up it asks for.
requested() { [ "$(gpioinfo "$CHIP" | grep -c '"lumetra".*pull-up')" = "$1" ]; }
# exported N: N lines of the sim chip are exported through sysfs.
exported() {
  n=0
  for i in 0 1 2 3; do [ ! -d /sys/class/gpio/gpio$((base + i)) ] || n=$((n + 1)); done
  [ $n = "$1" ]
}
pull() { echo "$2" >"$SIM/sim_gpio$1/pull"; }
restart_with() { # restart_with SETTING...: the service restarted with these settings
  sed -i '/^LUMETRA_GPIO_/d' $DEFAULTS
  for setting in "$@"; do echo "$setting" >>$DEFAULTS; done
  systemctl restart $UNIT
  wait_for 120 "$UNIT active, bound to UDP 2309" active_and_bound
}

mkdir -p /mnt/payload
mountpoint -q /mnt/payload || mount -t 9p -o trans=virtio,version=9p2000.L payload /mnt/payload

say "install the package"
dpkg -i $P/lumetra-unit_*_arm64.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i"; }
[ "$(systemctl is-enabled $UNIT)" = enabled ] || fail "$UNIT is not enabled"
wait_for 120 "$UNIT active, bound to UDP 2309" active_and_bound
# The board's own GPIO controller has none of the default lines: said at warning priority, and
# the service runs on.
wait_for 60 "the push-buttons' warning" logged -p warning "Push-button"
journalctl -q -u $UNIT -p warning -o cat | sed 's/^/   /'
# The default numbers are found against the bases the kernel gives: none holds them here, so no
# line of the board's own controller is taken, and the reason says so.
logged -p warning "no GPIO chip holds number" || fail "the default numbers not checked against the chips' bases"
[ "$(gpioinfo | grep -c '"lumetra"')" = 0 ] || fail "a line of another device was taken: $(gpioinfo | grep '"lumetra"')"
journalctl -q -o cat _SYSTEMD_INVOCATION_ID="$(prop $UNIT InvocationID)" | grep -q '^Board name is .' \
  || fail "the board's line in the journal is empty"
[ "$(prop $UNIT Type)" = notify ] || fail "the service is Type=$(prop $UNIT Type)"
echo "status: $(prop $UNIT StatusText)"
# What the package brings onto a minimal Debian 12 with systemd (the box's own tools aside).
python3 $P/added-size.py $UNIT systemd-sysv udev kmod procps iproute2 python3-minimal | tee /tmp/size.out

say "a gpio-sim chip with four lines, released"
modprobe gpio-sim
mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
mkdir -p $SIM_CONFIG/bank0
echo 4 >$SIM_CONFIG/bank0/num_lines
echo lumetra-buttons >$SIM_CONFIG/bank0/label
for i in 0 1 2 3; do mkdir $SIM_CONFIG/bank0/line$i; echo "BUTTON_$i" >$SIM_CONFIG/bank0/line$i/name; done
echo 1 >$SIM_CONFIG/live
CHIP=$(cat $SIM_CONFIG/bank0/chip_name)
SIM=/sys/devices/platform/$(cat $SIM_CONFIG/dev_name)/$CHIP
for i in 0 1 2 3; do pull $i pull-up; done
udevadm settle
# The package's udev rule: the group may open the chip and export its lines.
[ "$(stat -c %G /dev/"$CHIP")" = $UNIT ] || fail "/dev/$CHIP belongs to the group $(stat -c %G /dev/"$CHIP")"
[ "$(stat -c %G /sys/class/gpio/export)" = $UNIT ] || fail "/sys/class/gpio/export is not the group's"
# sysfs numbers the chip by its base, not as the character device does.
for d in /sys/class/gpio/gpiochip*; do [ "$(cat "$d"/label)" != lumetra-buttons ] || base=$(cat "$d"/base); done
echo "$CHIP: $(gpioinfo "$CHIP" | head -n 1), sysfs base $base"

say "the character device: lines by name"
restart_with LUMETRA_GPIO_LINES=reset=BUTTON_0,signal=BUTTON_1,standingStart=BUTTON_2,rollingStart=BUTTON_3
wait_for 60 "the four lines requested through the character device" requested 4
gpioinfo "$CHIP" | sed 's/^/   /'
# Before any press: a press's lamps would hold the strip for a while.
python3 $P/box-operator.py "$SIM" reports 5 | tee /tmp/reports.out
grep -q '^REPORTS 15 of 15' /tmp/reports.out || fail "the unit's reports of what it shows"
python3 $P/box-operator.py "$SIM" presses 10 | tee /tmp/chardev.out
grep -q '^PRESSES 40 of 40' /tmp/chardev.out || fail "presses through the character device"
if journalctl -q -o cat -p warning _SYSTEMD_INVOCATION_ID="$(prop $UNIT InvocationID)" | grep -q 'Push-button'; then
  fail "a push-button warning with every line there"
fi

say "the line settings checked as a whole: each fault refuses them all, with one warning"
: >/tmp/typo.out
for settings in \
  "LUMETRA_GPIO_CHIP=lumetra-buttons LUMETRA_GPIO_LINES=reset=0,sgnal=1,standingStart=2,rollingStart=3" \
  "LUMETRA_GPIO_CHIP=lumetra-buttons LUMETRA_GPIO_LINES=reset=0,signal=0,standingStart=2,rollingStart=3" \
  "LUMETRA_GPIO_CHIP=lumetra-buttons LUMETRA_GPIO_LINES=reset=0,signal=1x,standingStart=2,rollingStart=3" \
  "LUMETRA_GPIO_LINES=reset=BUTTON_0,signal=BUTTON_1,standingStart=BUTTON_2,rollingStart=BUTTON_3 LUMETRA_GPIO_CONFIRM_MS=fast"; do
  # shellcheck disable=SC2086
  restart_with $settings
  wait_for 60 "the settings refused" logged -p warning "settings refused"
  n=$(journalctl -q -o cat -p warning _SYSTEMD_INVOCATION_ID="$(prop $UNIT InvocationID)" | grep -c 'settings refused')
  [ "$n" = 1 ] || fail "$n warnings for one refusal"
  requested 0 && exported 0 || fail "lines taken with the settings refused: $settings"
  echo "   $settings: $(journalctl -q -o cat -p warning _SYSTEMD_INVOCATION_ID="$(prop $UNIT InvocationID)" | grep 'settings refused' | sed 's/.*: //')"
  python3 $P/box-operator.py "$SIM" silent 5 | tee -a /tmp/typo.out | sed 's/^/   /'
done
[ "$(grep -c '^SILENT 20 presses, 0 reached' /tmp/typo.out)" = 4 ] || fail "presses with the settings refused"

say "stale sysfs exports of an earlier release (no record): released before the character device"
systemctl stop $UNIT
for i in 0 1 2 3; do echo $((base + i)) >/sys/class/gpio/export; done
rm -f /run/lumetra-unit/lumetra-gpio-exported
exported 4 || fail "the earlier release's exports"
restart_with LUMETRA_GPIO_CHIP=lumetra-buttons LUMETRA_GPIO_LINES=reset=0,signal=1,standingStart=2,rollingStart=3
wait_for 60 "the four lines requested after the stale exports" requested 4
exported 0 || fail "stale exports left"
python3 $P/box-operator.py "$SIM" presses 20 | tail -n 1 | tee /tmp/stale.out
grep -q '^PRESSES 80 of 80' /tmp/stale.out || fail "presses after the stale exports"

say "the watchdog: a stopped program is killed and restarted"
pid=$(prop $UNIT MainPID) restarts=$(prop $UNIT NRestarts)
t0=$(date +%s%N)
kill -STOP "$pid"
newpid() { [ "$(prop $UNIT NRestarts)" = $((restarts + 1)) ] && [ "$(prop $UNIT MainPID)" != 0 ] && [ "$(prop $UNIT MainPID)" != "$pid" ]; }
wait_for 60 "$UNIT restarted after SIGSTOP" newpid
t1=$(date +%s%N)
wait_for 120 "$UNIT active again" active_and_bound
wait_for 60 "the four lines requested after the watchdog" requested 4
t2=$(date +%s%N)
journalctl -q -u $UNIT -o cat | grep -q 'Watchdog timeout' || fail "no watchdog timeout in the journal"
echo "WATCHDOG SIGSTOP to a new process $(((t1 - t0) / 1000000)) ms, to active with the lines $(((t2 - t0) / 1000000)) ms" | tee /tmp/watchdog.out
python3 $P/box-operator.py "$SIM" presses 20 | tail -n 1 | tee /tmp/afterwatchdog.out
grep -q '^PRESSES 80 of 80' /tmp/afterwatchdog.out || fail "presses after the watchdog restart"

say "the service: stop with exit 0, restart after kill -9"
systemctl stop $UNIT
[ "$(prop $UNIT ExecMainStatus)" = 0 ] && [ "$(prop $UNIT Result)" = success ] \
  || fail "stopped with status $(prop $UNIT ExecMainStatus), result $(prop $UNIT Result)"
requested 0 || fail "the lines are still held after the stop"
echo "stopped with exit 0; the lines released"
systemctl start $UNIT
wait_for 120 "$UNIT active again" active_and_bound
wait_for 60 "the four lines requested again" requested 4
pid=$(prop $UNIT MainPID) restarts=$(prop $UNIT NRestarts)
kill -KILL "$pid"
restarted() { [ "$(prop $UNIT NRestarts)" = $((restarts + 1)) ] && active_and_bound; }
wait_for 120 "$UNIT restarted after kill -9" restarted
wait_for 60 "the four lines requested after the restart" requested 4
echo "restarted after kill -9: PID $pid, then $(prop $UNIT MainPID)"

say "the sysfs fallback (no character device in the service's /dev): a line held low at the start"
mkdir -p /etc/systemd/system/$UNIT.service.d
printf '[Service]\nPrivateDevices=yes\n' >/etc/systemd/system/$UNIT.service.d/no-chardev.conf
systemctl daemon-reload
pull 0 pull-down
restart_with LUMETRA_GPIO_CHIP=lumetra-buttons LUMETRA_GPIO_LINES=reset=0,signal=1,standingStart=2,rollingStart=3
wait_for 60 "the four lines exported through sysfs" exported 4
requested 0 || fail "lines requested through the character device with the sysfs fallback"
python3 $P/box-operator.py "$SIM" held 0 | tee /tmp/held.out
grep -q '^HELD line 0' /tmp/held.out || fail "the line held at the start"
logged -p warning "Push-button reset reads pressed since the start" \
  || fail "no warning naming the held button"
python3 $P/box-operator.py "$SIM" presses 10 | tee /tmp/sysfs.out
grep -q '^PRESSES 40 of 40' /tmp/sysfs.out || fail "presses through sysfs"
# Stopped in order: the exports go with it.
systemctl stop $UNIT
exported 0 || fail "the sysfs exports left after a stop"
# Killed: the record stays, and the next start on the character device releases them.
systemctl start $UNIT
wait_for 60 "the four lines exported through sysfs again" exported 4
systemctl kill -s KILL $UNIT
systemctl stop $UNIT
exported 4 || fail "a killed run's exports"
grep -q . /run/lumetra-unit/lumetra-gpio-exported || fail "no record of the exports"
rm -r /etc/systemd/system/$UNIT.service.d
systemctl daemon-reload
systemctl start $UNIT
wait_for 60 "the four lines requested after a killed sysfs run" requested 4
exported 0 || fail "a killed run's exports left"
echo "sysfs exports released at the stop, and after a kill by the next start"

say "upgrade on the running box"
rm -rf /tmp/upgrade && dpkg-deb -R $P/lumetra-unit_*_arm64.deb /tmp/upgrade
sed -i 's/^Version: .*/&+upgrade1/' /tmp/upgrade/DEBIAN/control
dpkg-deb --root-owner-group -b /tmp/upgrade /tmp/lumetra-unit-upgrade.deb >/dev/null
before=$(prop $UNIT MainPID)
DEBIAN_FRONTEND=noninteractive dpkg --force-confdef --force-confold -i /tmp/lumetra-unit-upgrade.deb >/tmp/dpkg.log 2>&1 \
  || { cat /tmp/dpkg.log; fail "the upgrade"; }
wait_for 120 "$UNIT active after the upgrade" active_and_bound
[ "$(prop $UNIT MainPID)" != "$before" ] || fail "not restarted by the upgrade"
wait_for 60 "the four lines requested after the upgrade" requested 4
python3 $P/box-operator.py "$SIM" presses 20 | tail -n 1 | tee /tmp/upgrade.out
grep -q '^PRESSES 80 of 80' /tmp/upgrade.out || fail "presses after the upgrade"

say "purge"
dpkg --purge $UNIT >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg --purge"; }
[ "$(prop $UNIT LoadState)" = not-found ] || fail "$UNIT still known to systemd"
! pgrep -f /usr/bin/lumetra-unit >/dev/null || fail "the program still runs after the purge"
echo "purged: nothing of it running"

say "figures"
echo "character device: $(grep '^PRESSES' /tmp/chardev.out)"
echo "sysfs (20 ms poll): $(grep '^PRESSES' /tmp/sysfs.out)"
echo "refused settings: $(grep -c '^SILENT 20 presses, 0 reached' /tmp/typo.out) of 4 cases silent"
echo "after stale exports: $(grep '^PRESSES' /tmp/stale.out)"
echo "watchdog: $(cat /tmp/watchdog.out), then $(grep '^PRESSES' /tmp/afterwatchdog.out)"
echo "after the upgrade: $(grep '^PRESSES' /tmp/upgrade.out)"
echo "installed: $(cat /tmp/size.out)"
echo UNIT-CHECK-OK

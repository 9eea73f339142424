#!/usr/bin/env python3
"""The operator program's end of the link, inside the box, for the unit's push-buttons.

It becomes the unit's operator the way the operator program does (its brightness, sent from the
operator's port and repeated well inside the unit's presence timeout), then works the simulated
lines of the gpio-sim chip and watches what the unit sends. Each press is timed from the write
that pulls the line low (the simulated contact) to the unit's datagram, on the box's own clock.

usage: box-operator.py SIM_DIR presses ROUNDS     every button ROUNDS times, in turn
       box-operator.py SIM_DIR silent ROUNDS      the same, but no button may send anything
       box-operator.py SIM_DIR held LINE          LINE is held low: nothing while held, one
                                                  press after a release
       box-operator.py SIM_DIR reports ROUNDS     the unit's reports of what it shows: they
                                                  follow the lamps and text it is sent
Prints one line per press (or change) and a summary; exits 1 on the first fault.
"""
import socket
import sys
import threading
import time

UNIT = ("127.0.0.1", 2309)
OPERATOR = ("127.0.0.1", 4309)
# Line offset -> the button's screen id in the unit's echo of a press.
# The unit's report of what it shows: the four reds, yellow, lamp test, hold, strip kind,
# brightness, sender running, sender took, content (the tab-separated arguments).
REPORT = b"FUNC:report()\t"
BUTTONS = ["resetButton", "yellowSignalButton", "standingStartButton", "rollingStartButton"]
# Well above the program's release confirmation: a press follows a settled release.
SETTLE_S = 0.3
ANSWER_S = 5.0


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


class Operator:
    def __init__(self, sim):
        self.sim = sim
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(OPERATOR)
        self.lock = threading.Lock()
        self.last_report = None
        threading.Thread(target=self.keep_alive, daemon=True).start()

    def keep_alive(self):
        while True:
            with self.lock:
                self.sock.sendto(b"BRIGHT:16", UNIT)
            time.sleep(2)

    def pull(self, line, value):
        with open("%s/sim_gpio%d/pull" % (self.sim, line), "w") as f:
            f.write(value)

    def drain(self):
        self.sock.setblocking(False)
        try:
            while True:
                self.sock.recv(65536)
        except BlockingIOError:
            pass
        self.sock.setblocking(True)

    def next_datagram(self, timeout, wanted):
        """The unit's next datagram within timeout s for which wanted(data) holds, or None."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return None
            if data.startswith(REPORT):
                self.last_report = data
            if wanted(data):
                return data

    def next_call(self, timeout):
        """The unit's next FUNC: datagram within timeout s, or None; its request for the strip,
        which this stand-in does not answer, and its reports of what it shows are no calls."""
        data = self.next_datagram(timeout, lambda d: d.startswith(b"FUNC:") and d != b"FUNC:resync()"
                                  and not d.startswith(REPORT))
        return data.decode(errors="replace") if data else None

    def send(self, data):
        with self.lock:
            self.sock.sendto(data, UNIT)

    def next_report(self, timeout, wanted):
        """The unit's next report, as a list of its fields, for which wanted(fields) holds."""
        data = self.next_datagram(timeout, lambda d: d.startswith(REPORT) and wanted(report_fields(d)))
        return report_fields(data) if data else None

    def press(self, line):
        """Pulls the line low; returns (ms to the datagram, its text) or (None, None)."""
        self.drain()
        t0 = time.monotonic_ns()
        self.pull(line, "pull-down")
        call = self.next_call(ANSWER_S)
        return ((time.monotonic_ns() - t0) / 1e6 if call else None), call

    def release(self, line):
        self.pull(line, "pull-up")
        time.sleep(SETTLE_S)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def presses(op, rounds):
    for line in range(4):
        op.release(line)
    # The unit takes the operator with its first brightness; until then its presses go nowhere.
    time.sleep(1.5)
    times = []
    for n in range(rounds):
        for line, button in enumerate(BUTTONS):
            ms, call = op.press(line)
            if call is None:
                fail("press %d of line %d: no datagram from the unit within %.0f s" % (n + 1, line, ANSWER_S))
            if button not in call:
                fail("line %d pressed, the unit sent %r" % (line, call))
            print("line %d -> %-40s %7.1f ms" % (line, call, ms), flush=True)
            times.append(ms)
            op.release(line)
            # A bounce-free release: nothing more from the unit.
            extra = op.next_call(0.1)
            if extra is not None:
                fail("line %d released, the unit sent %r" % (line, extra))
    print("PRESSES %d of %d reached the operator; edge to datagram p50 %.1f ms, p99 %.1f ms, max %.1f ms"
          % (len(times), rounds * 4, percentile(times, 50), percentile(times, 99), max(times)), flush=True)


def report_fields(data):
    return data[len(REPORT):].decode(errors="replace").split("\t")


def reports(op, rounds):
    # The unit takes the operator with its first brightness, and says so in its report.
    first = op.next_report(5.0, lambda f: f[8] == "16")
    if first is None:
        fail("no report with the operator's brightness 16 within 5 s (last: %r)" % op.last_report)
    print("first report: %s" % "\t".join(first), flush=True)
    times = []
    # The texts first: lamps put out hold the strip for a while.
    steps = [(None, "REPORT %d" % n) for n in range(rounds)]
    steps += [(lamps, None) for n in range(rounds) for lamps in ("true", "false")]
    for lamps, text in steps:
        if lamps is not None:
            call = ("FUNC:showLamps()\t" + "\t".join([lamps] * 4 + ["false"])).encode()
            wanted = lambda f, lamps=lamps: f[0:4] == [lamps] * 4 and f[4] == "false"
        else:
            shown = '"%s"' % text
            call = ("FUNC:showSimpleText()\t" + shown).encode()
            wanted = lambda f, shown=shown: f[7] == "1" and f[11] == shown
        op.drain()
        t0 = time.monotonic_ns()
        op.send(call)
        fields = op.next_report(ANSWER_S, wanted)
        if fields is None:
            fail("%r: no report of it within %.0f s (last: %r)" % (call, ANSWER_S, op.last_report))
        ms = (time.monotonic_ns() - t0) / 1e6
        times.append(ms)
        print("%-60s -> reported in %7.1f ms" % (call.decode(), ms), flush=True)
    # Nothing changes: the unit still reports, about once a second.
    op.drain()
    t0 = time.monotonic()
    quiet = 0
    while time.monotonic() - t0 < 3.5:
        if op.next_report(3.5 - (time.monotonic() - t0), lambda f: True) is not None:
            quiet += 1
    if quiet < 2:
        fail("%d reports in 3.5 s with nothing changing" % quiet)
    print("REPORTS %d of %d changes reported; call to report p50 %.1f ms, p99 %.1f ms, max %.1f ms; "
          "%d reports in 3.5 s unchanged; sender running %s, took %s"
          % (len(times), len(steps), percentile(times, 50), percentile(times, 99), max(times), quiet,
             first[9], first[10]), flush=True)


def silent(op, rounds):
    for line in range(4):
        op.release(line)
    time.sleep(1.5)
    count = 0
    for n in range(rounds):
        for line in range(4):
            op.drain()
            op.pull(line, "pull-down")
            call = op.next_call(1.0)
            if call is not None:
                fail("line %d pressed with the settings refused, the unit sent %r" % (line, call))
            count += 1
            op.release(line)
    print("SILENT %d presses, 0 reached the operator" % count, flush=True)


def held(op, line):
    # The line was pulled low before the unit started: nothing while it stays low.
    time.sleep(1.5)
    op.drain()
    call = op.next_call(3.0)
    if call is not None:
        fail("line %d held low since the start, the unit sent %r" % (line, call))
    op.release(line)
    call = op.next_call(1.0)
    if call is not None:
        fail("line %d released after being held, the unit sent %r" % (line, call))
    ms, call = op.press(line)
    if call is None or BUTTONS[line] not in call:
        fail("line %d pressed after its release: %r" % (line, call))
    op.release(line)
    print("HELD line %d: nothing while held from the start, one press after its release (%.1f ms)"
          % (line, ms), flush=True)


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("presses", "silent", "held", "reports"):
        print(__doc__)
        sys.exit(2)
    op = Operator(sys.argv[1])
    if sys.argv[2] == "presses":
        presses(op, int(sys.argv[3]))
    elif sys.argv[2] == "reports":
        reports(op, int(sys.argv[3]))
    elif sys.argv[2] == "silent":
        silent(op, int(sys.argv[3]))
    else:
        held(op, int(sys.argv[3]))


if __name__ == "__main__":
    main()

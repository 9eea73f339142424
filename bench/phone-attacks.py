#!/usr/bin/python3
"""The phone page's server under attack, against the real program on loopback.

  bench/phone-attacks.py build/tests/app/operator-host [SECONDS]

Plays the unit itself (UDP) and a paired phone at 127.0.0.1; a hostile host at 127.0.0.2 runs
each attack for SECONDS (30 by default) while the phone presses СИГНАЛ ten times, each time
waiting for the doClick datagram at the unit. Between the phone's presses the operator presses
СБРОС on the box's push-button (a simulated GPIO board, as installation-figures does) again and
again: the operator's own way from key to unit. Prints, for each attack, the presses taken, the
press-to-datagram times, the operator's key-to-unit p50 and p99, and the program's peak resident
memory and descriptors against its idle figures taken just before; first the key-to-unit figures
with no attack, in the same run. Loopback only; at most 1,500 sockets at once.
"""
import ctypes
import errno
import http.client
import os
import select
import socket
import subprocess
import struct
import sys
import tempfile
import threading
import time

from phone_page import LivePage

CLICK = b"FUNC:controlButtons.yellowSignalButton.doClick(false)"
KEY_CLICK = b"FUNC:controlButtons.resetButton.doClick(false)"
ATTACKER = "127.0.0.2"


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class Program:
    def __init__(self, host):
        self.app_port = free_port(socket.SOCK_DGRAM)
        self.unit_port = free_port(socket.SOCK_DGRAM)
        self.phone_port = free_port(socket.SOCK_STREAM)
        self.unit = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.unit.bind(("127.0.0.1", self.unit_port))
        folder = tempfile.mkdtemp()
        self.pairing_file = os.path.join(folder, "pairing.txt")
        # The box's four push-buttons, released; СБРОС is the first (gpio2).
        board = os.path.join(folder, "board")
        os.makedirs(os.path.join(board, "sys/class/gpio"))
        open(os.path.join(board, "sys/class/gpio/export"), "w").close()
        for pin in (2, 3, 4, 15):
            os.makedirs(os.path.join(board, "sys/class/gpio/gpio%d" % pin))
            with open(os.path.join(board, "sys/class/gpio/gpio%d/value" % pin), "w") as value:
                value.write("1\n")
        self.reset_pin = os.path.join(board, "sys/class/gpio/gpio2/value")
        self.watch = None
        self.process = subprocess.Popen([host, "--gpio", board, "--sender", "/nonexistent", "--app-port", str(self.app_port),
                                         "--unit-port", str(self.unit_port), "--phone-port", str(self.phone_port),
                                         "--phone-pairing-file", self.pairing_file],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.code = None
        self.code_changed = threading.Condition()
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in iter(self.process.stdout.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.log.append(line)
            if "phone pairing:" in line:
                with self.code_changed, open(self.pairing_file) as f:
                    self.code = f.read().strip().rsplit("code=", 1)[1]
                    self.code_changed.notify_all()

    def wait_code(self, old=None):
        with self.code_changed:
            self.code_changed.wait_for(lambda: self.code and self.code != old, 30)
            return self.code

    def key(self):
        """The operator presses СБРОС on the box and lets go: milliseconds from the press to the
        unit's datagram, and the program's own share of them (from its second read of the pin,
        which completes the debounce, seen through inotify, to the datagram); None if lost."""
        if self.watch is None:
            self.watch = Watch(self.reset_pin)
        self.watch.count()
        with open(self.reset_pin, "w") as value:
            value.write("0\n")
        started = time.perf_counter()
        reads, second, taken = 0, None, None
        self.unit.setblocking(False)
        while taken is None and time.perf_counter() < started + 1:
            ready, _, _ = select.select([self.watch.fd, self.unit], [], [], 0.005)
            now = time.perf_counter()
            if self.watch.fd in ready:
                for _ in range(self.watch.count()):
                    reads += 1
                    if reads == 2:
                        second = now
            if self.unit in ready:
                try:
                    while taken is None:
                        if self.unit.recv(65536) == KEY_CLICK:
                            taken = now
                except BlockingIOError:
                    pass
        with open(self.reset_pin, "w") as value:
            value.write("1\n")
        # Released long enough for the debounce to see it, polled every 20 ms on a busy machine.
        time.sleep(0.1)
        if taken is None or second is None:
            return None
        return (taken - started) * 1000, (taken - second) * 1000

    def pair(self, source):
        code = self.wait_code()
        connection = http.client.HTTPConnection("127.0.0.1", self.phone_port, source_address=(source, 0))
        connection.request("GET", "/pair?code=" + code)
        reply = connection.getresponse()
        reply.read()
        cookie = reply.getheader("Set-Cookie").split(";")[0].split("=", 1)[1]
        self.wait_code(code)
        return connection, cookie


class Watch:
    """The reads of one file, through inotify."""

    IN_ACCESS = 0x1
    IN_NONBLOCK = os.O_NONBLOCK

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(self.IN_NONBLOCK)
        libc.inotify_add_watch(self.fd, path.encode(), self.IN_ACCESS)

    def count(self):
        """The reads seen since the last call."""
        seen = 0
        while True:
            try:
                data = os.read(self.fd, 4096)
            except BlockingIOError:
                return seen
            at = 0
            while at + 16 <= len(data):
                seen += 1
                at += 16 + struct.unpack_from("iIII", data, at)[3]


class Attack(threading.Thread):
    """Sockets from the hostile address: each sends `opening` once, then `drip` every 20 ms, and
    is opened anew when the program closes it if `reopen`."""

    def __init__(self, port, connections, opening, drip, reopen):
        super().__init__(daemon=True)
        self.port, self.connections, self.opening, self.drip, self.reopen = port, connections, opening, drip, reopen
        self.stopping = threading.Event()
        self.reopened = 0

    def open(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.bind((ATTACKER, 0))
        try:
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        return [s, False]

    def run(self):
        sockets = [self.open() for _ in range(self.connections)]
        while not self.stopping.is_set():
            for entry in sockets:
                s = entry[0]
                closed = False
                try:
                    while s.recv(65536):
                        pass
                    closed = True
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError as e:
                    closed = e.errno not in (errno.ENOTCONN, errno.EAGAIN)
                if closed and self.reopen:
                    s.close()
                    entry[:] = self.open()
                    self.reopened += 1
                    s = entry[0]
                try:
                    if not entry[1] and self.opening:
                        entry[1] = s.send(self.opening) > 0
                    elif self.drip:
                        s.send(self.drip)
                except OSError:
                    pass
            self.stopping.wait(0.02)
        for entry in sockets:
            entry[0].close()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))] if ordered else float("nan")


def keys_until(program, end, times):
    """The operator's key presses until `end` (monotonic): (key to unit, the program's share)."""
    while time.monotonic() < end:
        taken = program.key()
        if taken is not None:
            times.append(taken)


def key_figures(times):
    total, own = [t[0] for t in times], [t[1] for t in times]
    return "key to unit p50 %5.2f p99 %6.2f ms, own share p99 %6.2f ms (n=%d)" % (
        percentile(total, 50), percentile(total, 99), percentile(own, 99), len(times))


def attacks(cookie):
    lines = b""
    while len(lines) < 4096:
        lines += b"X-Filler-%d: %s\r\n" % (len(lines), b"a" * 60)
    return [
        ("endless header lines", 1, b"GET / HTTP/1.1\r\nHost: x\r\n", lines, True),
        ("huge chunked body", 1, b"POST /press/reset HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         b"1000\r\n" + b"x" * 0x1000 + b"\r\n", True),
        ("200 slow connections", 200, b"GET / HTTP/1.1\r\n", b"X", True),
        ("33 silent sockets reopened", 33, b"", b"", True),
        ("200 live streams on one session", 200,
         b"GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie.encode() + b"\r\n\r\n", b"", True),
        ("1500 idle connections", 1500, b"", b"", False),
    ]


def main():
    host = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    program = Program(host)
    pid = program.process.pid
    try:
        program.unit.settimeout(0.5)
        for _ in range(60):
            program.unit.sendto(b"LUMETRACONTROLLER:ONLINE", ("127.0.0.1", program.app_port))
            try:
                if program.unit.recv(65536).startswith(b"BRIGHT:"):
                    break
            except socket.timeout:
                pass
        phone, cookie = program.pair("127.0.0.1")
        phone.request("GET", "/", headers={"Cookie": "lumetra_phone=" + cookie})
        page = phone.getresponse().read().decode()
        token = page.split('const token = "', 1)[1].split('"', 1)[0]
        headers = {"Cookie": "lumetra_phone=" + cookie, "X-Lumetra-Token": token, "Content-Length": "0"}
        # The phone's own live page: each press says what it last heard.
        own_page = LivePage(program.phone_port, cookie)
        _, hostile_cookie = program.pair(ATTACKER)

        def press():
            started = time.perf_counter()
            try:
                connection = http.client.HTTPConnection("127.0.0.1", program.phone_port, timeout=5)
                connection.request("POST", "/press/signal", headers=dict(headers, **own_page.headers()))
                answer = connection.getresponse()
                answer.read()
                connection.close()
                if answer.status != 202:
                    return None
                program.unit.settimeout(5)
                while program.unit.recv(65536) != CLICK:
                    pass
                return (time.perf_counter() - started) * 1000
            except (OSError, http.client.HTTPException):
                return None

        # The screen takes presses once it is up; until then a press is refused as late.
        for _ in range(60):
            if press() is not None:
                break
            time.sleep(0.5)
        time.sleep(2)
        idle_keys = []
        keys_until(program, time.monotonic() + seconds / 2, idle_keys)
        print("%-32s %s" % ("no attack", key_figures(idle_keys)))
        print("attack, presses taken, press to datagram (max), the operator's key to unit, "
              "peak memory over idle, peak descriptors (idle)")
        for name, connections, opening, drip, reopen in attacks(hostile_cookie):
            idle_kb, idle_fds = resident_kb(pid), descriptors(pid)
            attack = Attack(program.phone_port, connections, opening, drip, reopen)
            peak = [idle_kb, idle_fds]
            sampling = threading.Event()

            def sample():
                while not sampling.is_set():
                    peak[0] = max(peak[0], resident_kb(pid))
                    peak[1] = max(peak[1], descriptors(pid))
                    sampling.wait(0.1)
            sampler = threading.Thread(target=sample, daemon=True)
            started = time.monotonic()
            attack.start()
            sampler.start()
            times, keys = [], []
            for i in range(10):
                keys_until(program, started + (i + 0.5) * seconds / 10, keys)
                times.append(press())
            keys_until(program, started + seconds, keys)
            attack.stopping.set()
            attack.join()
            sampling.set()
            sampler.join()
            taken = [t for t in times if t is not None]
            print("%-32s %2d of 10, max %7.2f ms, %s, +%5.1f MB, %4d (%d), %d reopened" % (
                name, len(taken), max(taken) if taken else float("nan"), key_figures(keys),
                (peak[0] - idle_kb) / 1024, peak[1], idle_fds, attack.reopened))
            sys.stdout.flush()
            time.sleep(1)
        refusals = [line for line in program.log if "refused" in line]
        print("\n".join(refusals))
    finally:
        program.process.terminate()
        program.process.wait(30)


if __name__ == "__main__":
    main()

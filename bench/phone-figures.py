#!/usr/bin/python3
"""Figures for the phone remote, from outside the real program on loopback.

  bench/phone-figures.py build/tests/app/operator-host [presses]

Plays the unit itself (UDP), pairs like a phone, then presses СИГНАЛ `presses` times (1,000 by
default), each time waiting for the doClick datagram at the unit: the time from sending the
HTTP request to the datagram, first with only the phone's own page open (each press says what it
last heard), then while four clients flood the
server with requests for the pairing page, then with 31 live pages, each a phone paired from an
address of its own. The live pages also give the time from a lamp change (the
state's own timestamp, taken as the screen publishes it) to its arrival on a page.
"""
import http.client
import json
import os
import tempfile
import socket
import subprocess
import sys
import threading
import time

from phone_page import LivePage

CLICK = b"FUNC:controlButtons.yellowSignalButton.doClick(false)"
MEASURING = threading.Event()


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def summary(values):
    return "p50 %.2f ms, p99 %.2f ms, max %.2f ms (n=%d)" % (
        percentile(values, 50), percentile(values, 99), max(values), len(values))


class Viewer(threading.Thread):
    """A live page: reads the event stream and notes how late each state arrives."""

    def __init__(self, port, cookie, delays, lock, source):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", port), source_address=(source, 0))
        self.sock.sendall(("GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nCookie: lumetra_phone=%s\r\n\r\n"
                           % (port, cookie)).encode())
        self.delays, self.lock = delays, lock
        self.ready = threading.Event()

    def run(self):
        stream = self.sock.makefile("rb")
        first = True
        for raw in stream:
            if raw.startswith(b"HTTP/1.1 200"):
                self.ready.set()
            if raw.startswith(b"data: {") and b'"at"' in raw:
                # The first is the state as it stood when the page opened, not a change; what
                # came before every page was open waited in the socket for its reader.
                if first or not MEASURING.is_set():
                    first = False
                    continue
                now = time.time() * 1000
                at = json.loads(raw[6:])["at"]
                with self.lock:
                    self.delays.append(now - at)


def main():
    host = sys.argv[1]
    presses = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    app_port, unit_port, phone_port = free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_STREAM)
    unit = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    unit.bind(("127.0.0.1", unit_port))
    pairing_file = os.path.join(tempfile.mkdtemp(), "pairing.txt")
    program = subprocess.Popen([host, "--sender", "/nonexistent", "--app-port", str(app_port), "--unit-port",
                                str(unit_port), "--phone-port", str(phone_port), "--phone-pairing-file", pairing_file],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        code = None
        for raw in iter(program.stdout.readline, b""):
            if b"phone pairing:" in raw:
                with open(pairing_file) as f:
                    code = f.read().strip().rsplit("code=", 1)[1]
                break
        threading.Thread(target=lambda: [None for _ in iter(program.stdout.readline, b"")], daemon=True).start()
        unit.settimeout(0.5)
        for _ in range(40):
            unit.sendto(b"LUMETRACONTROLLER:ONLINE", ("127.0.0.1", app_port))
            try:
                if unit.recv(65536).startswith(b"BRIGHT:"):
                    break
            except socket.timeout:
                pass

        phone = http.client.HTTPConnection("127.0.0.1", phone_port)
        phone.request("GET", "/pair?code=" + code)
        reply = phone.getresponse()
        reply.read()
        cookie = reply.getheader("Set-Cookie").split(";")[0].split("=", 1)[1]
        phone.request("GET", "/", headers={"Cookie": "lumetra_phone=" + cookie})
        page = phone.getresponse().read().decode()
        token = page.split('const token = "', 1)[1].split('"', 1)[0]
        headers = {"Cookie": "lumetra_phone=" + cookie, "X-Lumetra-Token": token, "Content-Length": "0"}
        # The phone's own live page: each press says what it last heard.
        own_page = LivePage(phone_port, cookie)

        def measure():
            times = []
            unit.settimeout(5)
            for _ in range(presses):
                start = time.perf_counter()
                phone.request("POST", "/press/signal", headers=dict(headers, **own_page.headers()))
                while unit.recv(65536) != CLICK:
                    pass
                times.append((time.perf_counter() - start) * 1000)
                answer = phone.getresponse()
                answer.read()
                if answer.status != 202:
                    raise RuntimeError("press refused: %d" % answer.status)
            return times

        # The screen takes presses once it is up; until then a press is refused as late.
        for _ in range(60):
            phone.request("POST", "/press/signal", headers=dict(headers, **own_page.headers()))
            answer = phone.getresponse()
            answer.read()
            if answer.status == 202:
                break
            time.sleep(0.5)
        unit.settimeout(0.3)
        try:
            while True:
                unit.recv(65536)
        except socket.timeout:
            pass
        quiet = measure()

        # Four clients that ask for the pairing page as fast as they can, meanwhile.
        flooding = threading.Event()
        flooded = [0]

        def flood():
            client = http.client.HTTPConnection("127.0.0.1", phone_port)
            while not flooding.is_set():
                try:
                    client.request("GET", "/")
                    client.getresponse().read()
                    flooded[0] += 1
                except (OSError, http.client.HTTPException):
                    client = http.client.HTTPConnection("127.0.0.1", phone_port)
        flooders = [threading.Thread(target=flood, daemon=True) for _ in range(4)]
        for flooder in flooders:
            flooder.start()
        started = time.monotonic()
        under_flood = measure()
        flooding.set()
        rate = flooded[0] / (time.monotonic() - started)
        for flooder in flooders:
            flooder.join()
        delays, lock = [], threading.Lock()
        # Each page a phone of its own, paired from an address of its own: the server serves
        # one address and one session only so many connections.
        def pair_from(source):
            with open(pairing_file) as f:
                url = f.read().strip()
            client = http.client.HTTPConnection("127.0.0.1", phone_port, source_address=(source, 0))
            client.request("GET", "/pair?code=" + url.rsplit("code=", 1)[1])
            answer = client.getresponse()
            answer.read()
            for _ in range(200):
                with open(pairing_file) as f:
                    if f.read().strip() != url:
                        break
                time.sleep(0.01)
            return answer.getheader("Set-Cookie").split(";")[0].split("=", 1)[1]
        viewers = []
        for i in range(31):
            source = "127.0.1.%d" % (i + 1)
            viewers.append(Viewer(phone_port, pair_from(source), delays, lock, source))
        for viewer in viewers:
            viewer.start()
        for viewer in viewers:
            viewer.ready.wait(10)
        time.sleep(0.5)
        MEASURING.set()
        watched = measure()
        print("phone press to the unit's datagram, own page only: " + summary(quiet))
        print("phone press to the unit's datagram, HTTP flood (%d requests/s): " % rate + summary(under_flood))
        print("phone press to the unit's datagram, 31 pages open: " + summary(watched))
        with lock:
            print("lamp change to a page, 31 pages open:             " + summary(delays))
    finally:
        program.terminate()
        program.wait(30)


if __name__ == "__main__":
    main()

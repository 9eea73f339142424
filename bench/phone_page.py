"""What a phone page of the benchmarks hears: the live stream's last event, for its presses.

A press carries the id of the last event the page heard (the program's clock when it was sent)
and how long before the press it heard it; the program refuses a press without them.
"""
import socket
import threading
import time


class LivePage(threading.Thread):
    """A live page of session `cookie`, read on a thread of its own."""

    def __init__(self, port, cookie, source="127.0.0.1"):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", port), source_address=(source, 0))
        self.sock.sendall(("GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nCookie: lumetra_phone=%s\r\n\r\n"
                           % (port, cookie)).encode())
        self.lock = threading.Lock()
        self.last_id = None
        self.heard_at = 0.0
        self.heard = threading.Event()
        self.start()

    def run(self):
        for raw in self.sock.makefile("rb"):
            if raw.startswith(b"id: "):
                with self.lock:
                    self.last_id = raw[4:].strip().decode()
                    self.heard_at = time.monotonic()
                self.heard.set()

    def headers(self):
        """What a press sends of the page's picture."""
        self.heard.wait(5)
        with self.lock:
            return {"X-Lumetra-Seen": self.last_id or "",
                    "X-Lumetra-Age": str(int((time.monotonic() - self.heard_at) * 1000))}

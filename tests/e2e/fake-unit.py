#!/usr/bin/env python3
# Two hosts the operator program must not believe, for the namespace tests of the gantry's
# confirmation.
#
# unit: a controller unit that shows other lamps than it is told. It announces itself as a unit
# does (sealed with the link key when given one, answering the operator's challenge), takes
# whatever the operator sends, printing each datagram's text (tabs as blanks, one a line), and
# reports the lamps of the last showLamps it was told but never more than REDS reds (a button's
# doClick it ignores), no text and the brightness it was last given, every 100 ms and after
# each datagram.
#
# forger: a stranger that forges reports of dark lamps, no text and brightness 16 (what an idle
# operator expects) to the operator, as fast as a unit reports: from its own address, sealed with
# a key of its own and not, and with --spoof ADDRESS from that address too (a raw socket).
#
# Usage: fake-unit.py unit OWN_IP BROADCAST OPERATOR_IP SECONDS [--key HEX] [--reds N]
#        fake-unit.py forger OWN_IP BROADCAST OPERATOR_IP SECONDS [--spoof ADDRESS]
import hashlib, hmac, os, select, socket, struct, sys, time

role, own, broadcast, operator, seconds = sys.argv[1:6]
options = sys.argv[6:]
def option(name, default=None):
    return options[options.index(name) + 1] if name in options else default
key = bytes.fromhex(option("--key", ""))
most_reds = int(option("--reds", "4"))
spoof = option("--spoof")
APP_PORT, UNIT_PORT = 4309, 2309
TRAILER = 4 + 8 + 8 + 8 + 32

session = struct.unpack("!Q", os.urandom(8))[0] or 1
counter = 0
operator_session = 0

def seal(payload, to, source, with_key):
    # The link key's trailer: the sender's address goes under the MAC, not on the wire.
    global counter
    if not with_key:
        return payload
    counter += 1
    body = payload + b"LMK2" + struct.pack("!QQQ", session, to, counter)
    return body + hmac.new(with_key, body + socket.inet_aton(source), hashlib.sha256).digest()

def report(lit, yellow, brightness):
    fields = ["true" if i < lit else "false" for i in range(4)]
    fields += ["true" if yellow else "false", "false", "0", "0", str(brightness), "true", "true", '""']
    return ("FUNC:report()\t" + "\t".join(fields)).encode()

def spoofed(source, to, port, payload):
    udp = struct.pack("!HHHH", UNIT_PORT, port, 8 + len(payload), 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, socket.IPPROTO_UDP, 0,
                     socket.inet_aton(source), socket.inet_aton(to))
    raw.sendto(ip + udp, (to, 0))

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind((own, UNIT_PORT))
raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW) if spoof else None
end = time.time() + float(seconds)

if role == "forger":
    # With --spoof, the second half from that address: the operator logs one refusal of a kind
    # a second, and each half must get one.
    own_key = os.urandom(32)
    half = time.time() + float(seconds) / 2
    sent = 0
    forged = report(0, False, 16)
    while time.time() < end:
        if spoof and time.time() >= half:
            spoofed(spoof, operator, APP_PORT, forged)
            spoofed(spoof, operator, APP_PORT, seal(forged, 0, spoof, own_key))
        else:
            s.sendto(forged, (operator, APP_PORT))
            s.sendto(seal(forged, 0, own, own_key), (operator, APP_PORT))
        sent += 2
        time.sleep(0.02)
    print(f"forged {sent} reports", flush=True)
    sys.exit(0)

brightness = 0
told_reds, told_yellow = 0, False
def shown():
    return report(min(told_reds, most_reds), told_yellow, brightness)
next_presence = next_report = 0.0
while time.time() < end:
    now = time.time()
    if now >= next_presence:
        s.sendto(seal(b"LUMETRACONTROLLER:ONLINE", operator_session, own, key), (broadcast, APP_PORT))
        next_presence = now + 1.0
    if now >= next_report:
        s.sendto(seal(shown(), operator_session, own, key), (operator, APP_PORT))
        next_report = now + 0.1
    ready, _, _ = select.select([s], [], [], max(0.0, min(next_presence, next_report) - time.time()))
    if not ready:
        continue
    data, (sender, _) = s.recvfrom(65536)
    if sender != operator:
        continue
    if key:
        if len(data) < TRAILER or data[-TRAILER:-TRAILER + 4] != b"LMK2":
            continue
        heard = struct.unpack("!Q", data[-TRAILER + 4:-TRAILER + 12])[0]
        data = data[:-TRAILER]
        if heard != operator_session:
            # The operator's challenge, or its session anew: answered at once, as a unit does.
            operator_session = heard
            s.sendto(seal(b"LUMETRACONTROLLER:ONLINE", operator_session, own, key), (operator, APP_PORT))
    text = data.decode("utf-8", "replace")
    if text.startswith("BRIGHT:") and text[7:].isdigit():
        brightness = int(text[7:])
    if text.startswith("FUNC:showLamps()\t"):
        lamps = [part == "true" for part in text.split("\t")[1:6]]
        told_reds, told_yellow = sum(lamps[:4]), lamps[4]
    print(text.replace("\t", " "), flush=True)
    s.sendto(seal(shown(), operator_session, own, key), (operator, APP_PORT))
    next_report = time.time() + 0.1

"""A burst of session starts does not hold up the sessions already open:
while 50 visitors open sessions at once (their upgrades sent together from
a process of their own), an open session's key->frame stays under a bound
far above its quiet time and far below what a server that starts sessions
on its event loop takes."""
import select
import subprocess
import sys
import time

import webtest as w

BURST = 50
# ms; a key's frame takes about 1 ms when quiet, and during the burst at
# most about 30 ms (110 with the whole test suite running beside it, 15
# cores); a server that started sessions on its event loop held it up for
# 580 to 720 ms.
BOUND_MS = 250

OPENER = r"""
import base64, os, select, socket, sys, time
port, count = int(sys.argv[1]), int(sys.argv[2])
socks = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
# Every upgrade sent in one tight loop, so that they reach the server at once.
for s in socks:
    token = os.urandom(16).hex()
    s.sendall(("GET /session?t=%s&px=640x400 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
               "Origin: http://127.0.0.1:%d\r\n\r\n" % (token, port, base64.b64encode(os.urandom(16)).decode(), port)).encode())
got = {s: b"" for s in socks}
waiting = set(socks)
deadline = time.monotonic() + 60
while waiting and time.monotonic() < deadline:
    for s in select.select(list(waiting), [], [], 1)[0]:
        chunk = s.recv(65536)
        got[s] += chunk
        if not chunk or b"NO GRAPHICS" in got[s]:
            waiting.discard(s)
print(sum(b"NO GRAPHICS" in b for b in got.values()), flush=True)
sys.stdin.read()  # the sessions stay open until the test is done
"""


def key_to_frame(v, key, marker):
    """ms from sending `key` to the frame that shows `marker`."""
    seen = len(v.raw)
    began = time.monotonic()
    v.send_keys(key)
    v.sock.settimeout(10)
    while marker not in v.raw[seen:]:
        if not v.receive():
            w.fail("the session closed")
    return (time.monotonic() - began) * 1000


def moves(v, count):
    """Times of `count` keys, each a frame: READ's page and back."""
    times = []
    for i in range(count):
        key, marker = ("r", b"SELECT ITEM TO BE READ") if i % 2 == 0 else ("b", b"OPY TO OTHER DRIVE")
        times.append(key_to_frame(v, key, marker))
    return times


with w.Work() as work:
    # Every visitor of the burst comes from one address.
    server = w.Server(work, "--sessions", str(BURST + 4), "--per-address", "0")
    v = w.Visitor(server.port)
    w.walk_to_page_one(v)
    quiet = moves(v, 10)
    opener = subprocess.Popen([sys.executable, "-c", OPENER, str(server.port), str(BURST)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    work.cleanups.append(lambda: (opener.kill(), opener.wait()))
    # Keys go on while the sessions start, until every one has its first frame.
    during = []
    deadline = time.monotonic() + 120
    while not select.select([opener.stdout], [], [], 0)[0] and time.monotonic() < deadline:
        during += moves(v, 2)
    done = opener.stdout.readline().split()
    during += moves(v, 4)
    if not done or done[0] != str(BURST):
        w.fail("not every session of the burst opened: %s\n%s" % (done, server.text()[-2000:]))
    worst = max(during)
    ordered = sorted(during)
    print("key->frame ms: quiet median %.1f; during the burst of %d: %d keys, median %.1f, 90th percentile %.1f, worst %.1f"
          % (sorted(quiet)[len(quiet) // 2], BURST, len(during), ordered[len(ordered) // 2],
             ordered[len(ordered) * 9 // 10], worst))
    if worst > BOUND_MS:
        w.fail("a key's frame took %.0f ms while %d sessions started (bound %d ms)" % (worst, BURST, BOUND_MS))
    opener.stdin.close()
    v.close()
    w.wait_until("every session to end", lambda: not server.session_folders(), timeout=60)
print("ok")

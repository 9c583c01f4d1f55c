"""Connections a client cannot use to lock others out. A request that
cannot be read gets an answer (413, 431, 400, 405); a session's socket
comes only from the listening address's own names; a client's idle
connections beyond --per-address get 503 while another address gets in,
and a connection that sends no whole header goes after its time; under a
low descriptor limit, a flood of connections and of busy upgrades that never
read is held to the cap (the server neither spins nor runs out), every
upgrade of it is answered, and once it is over a visitor gets in."""
import os
import resource
import socket

import webtest as w


def status_of(port, request, source="127.0.0.1"):
    """The status qzv-web answers a request given as bytes (0: none)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0)) as c:
        c.sendall(request)
        head = b""
        try:
            while b"\r\n" not in head:
                chunk = c.recv(4096)
                if not chunk:
                    break
                head += chunk
        except OSError:
            pass
    return int(head.split(b" ")[1]) if head.startswith(b"HTTP/") else 0


def closed(sock, heard=None):
    """Whether the server has closed its end (what it sent before is read,
    and its start kept in `heard`, by socket, when given)."""
    sock.settimeout(0)
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return True
            if heard is not None and len(heard.get(sock, b"")) < 512:
                heard[sock] = heard.get(sock, b"") + chunk
    except BlockingIOError:
        return False
    except OSError:
        return True


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


with w.Work() as work:
    server = w.Server(work, "--sessions", "2", "--per-address", "8")

    # --- every request an answer -----------------------------------------
    cases = [
        ("a body", b"GET /qzv-web.css HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 413),
        ("a header over 8 KiB", b"GET / HTTP/1.1\r\nHost: x\r\n" + b"X-Pad: %s\r\n" % (b"a" * 4000) * 3 + b"\r\n", 431),
        ("an unknown transfer coding", b"GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n", 400),
        ("another method", b"PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405),
        ("no request at all", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + b"\0" * 40 + b"\r\n\r\n", 400),
    ]
    for what, request, wanted in cases:
        got = status_of(server.port, request)
        if got != wanted:
            w.fail("%s: answered %s, wanted %s" % (what, got, wanted))

    # A page of another name, whose Host and Origin agree (DNS rebinding),
    # opens no session; the listening address's own names do.
    try:
        w.Visitor(server.port, host="evil.example", origin="http://evil.example")
        w.fail("a session was opened from http://evil.example")
    except w.Refused as refused:
        if refused.status != 403:
            w.fail("a foreign name's socket: %s" % refused.status)
    w.Visitor(server.port, host="localhost:%d" % server.port).close()

    # --- idle connections of one address ---------------------------------
    idle = [socket.create_connection(("127.0.0.1", server.port)) for _ in range(8)]
    w.wait_until("the server to count them", lambda: status_of(server.port, b"GET / HTTP/1.1\r\nHost: x\r\n\r\n") == 503)
    other = status_of(server.port, b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", source="127.0.0.2")
    if other != 200:
        w.fail("another address was refused beside one address's idle connections: %s" % other)
    # They send no header: each goes after its time.
    w.wait_until("the idle connections to be closed", lambda: all(closed(s) for s in idle), timeout=30)
    for s in idle:
        s.close()
    server.stop()

    # --- a flood under a low descriptor limit ----------------------------
    low = w.Server(work, "--sessions", "1", name="low", preexec=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (128, 128)))
    visitor = w.Visitor(low.port)
    visitor.wait_screen("NO GRAPHICS")
    flood, upgrades = [], set()
    upgrade = ("GET /session?t=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:%d\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    before = cpu_seconds(low.proc.pid)
    for i in range(300):
        try:
            s = socket.create_connection(("127.0.0.1", low.port), timeout=5, source_address=("127.0.%d.%d" % (1 + i // 200, 2 + i % 200), 0))
            # Half of them busy upgrades that are never read, half idle.
            if i % 2:
                s.sendall((upgrade % (os.urandom(16).hex(), low.port, low.port)).encode())
                upgrades.add(s)
            flood.append(s)
        except OSError:
            pass
    held = len(os.listdir("/proc/%d/fd" % low.proc.pid))
    if held >= 128:
        w.fail("the server holds %d descriptors against a limit of 128" % held)
    heard = {}
    w.wait_until("the flood's connections to be closed", lambda: all([closed(s, heard) for s in flood]), timeout=60)
    # Every upgrade is answered: within the cap, on its socket, that the one
    # place is taken; beyond it, with 503. An idle connection within the
    # cap goes after its time unanswered.
    def answered(s):
        said = heard.get(s, b"")
        return said.startswith(b"HTTP/1.1 503 ") or (said.startswith(b"HTTP/1.1 101 ") and b'"t":"busy"' in said)
    unanswered = [i for i, s in enumerate(flood) if s in upgrades and not answered(s)]
    if unanswered:
        w.fail("%d of the flood's %d upgrades got no busy answer (the first: %r)"
               % (len(unanswered), len(upgrades), heard.get(flood[unanswered[0]], b"")))
    spent = cpu_seconds(low.proc.pid) - before
    if spent > 5:
        w.fail("the server spent %.1f s of processor time on a flood it could not take" % spent)
    for s in flood:
        s.close()
    visitor.close()
    w.wait_until("the first session to end", lambda: not low.session_folders())
    after = w.Visitor(low.port)
    after.wait_screen("NO GRAPHICS")
    after.close()
    print("ok")
